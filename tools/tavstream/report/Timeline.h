// --timeline FILE.svg: the buffered byte count over time as the Reader saw
// it, with the silence, overrun, Reader stall and Writer pause spans marked.
#ifndef TAVSTREAM_TIMELINE_H
#define TAVSTREAM_TIMELINE_H

#include <fstream>
#include <string>

#include "files/PendingFile.h"
#include "stream/Reader.h"
#include "stream/Writer.h"

namespace Tavstream {

class TimelineFile {
public:
    // Creates the file at once so that a bad path is reported before the
    // stream starts; throws BadInput.
    explicit TimelineFile(const std::string& path);

    // Writes the chart under the temporary name; throws std::runtime_error.
    void Write(const std::string& title, const ReaderReport& reader, const WriterReport& writer);
    // Renames it into place; throws std::runtime_error.
    void Commit() { _file.Commit(); }
    void Discard();

private:
    PendingFile _file;
    std::ofstream _out;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_TIMELINE_H
