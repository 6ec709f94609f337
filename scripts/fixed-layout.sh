# Sourced at the top of every script that starts Wine: the script runs again at once with the
# kernel's address randomization off, for itself and every process it starts.
# Debian builds Wine without its preloader. Its loader sits at a fixed address below 2 GB, and
# with randomization its heap starts anywhere in the gigabyte above the loader. Now and then the
# heap covers 0x7ffe0000, the page where Wine maps every process's shared user data, and the
# process dies before any code of its own runs ("failed to map the shared user data:
# c0000018"): a test program that ends at once having printed nothing, an install whose
# CreateProcess fails, a StartService that fails. With randomization off the heap starts right
# after the loader, about 48 MB below that page.
if (( (0x$(cat /proc/self/personality) & 0x0040000) == 0 )); then
    if [ -z "${FIXED_LAYOUT_TRIED:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
        export FIXED_LAYOUT_TRIED=1
        exec setarch "$(uname -m)" -R bash "$0" "$@"
    fi
    echo "${0##*/}: address randomization stays on (setarch -R refused): Wine may fail to start a process now and then" >&2
fi
