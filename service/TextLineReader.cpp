/*
 * Reads one line from a ByteSource into a zero-terminated buffer.
 */
#include "service/TextLineReader.h"

bool ReadTextLine(ByteSource& source, char* buffer, std::size_t limit, std::size_t& length) {
    length = 0;
    bool ended = false;
    while (length < limit) {
        char byte;
        if (!source.ReadByte(byte)) {
            ended = true;
            break;
        }
        if (byte == '\r' || byte == '\n') {
            const char partner = byte == '\r' ? '\n' : '\r';
            char next;
            // One more byte is read after a line end: the partner byte is consumed and any other
            // byte is stepped back. If the bytes run out here, the line still does not report an
            // end; the next call does.
            if (source.ReadByte(next) && next != partner) source.StepBack();
            break;
        }
        buffer[length++] = byte;
    }
    buffer[length] = '\0';
    return ended;
}
