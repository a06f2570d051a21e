// A file written under a temporary name beside its final path and renamed
// into place only once it is complete, so that a run that fails or is
// interrupted leaves no partial file behind.
#ifndef TAVSTREAM_PENDING_FILE_H
#define TAVSTREAM_PENDING_FILE_H

#include <string>

namespace Tavstream {

class PendingFile {
public:
    // Creates the temporary file at once, in the final path's folder, so
    // that a path that cannot be written is reported before anything
    // streams: throws BadInput naming `what` ("output", "timeline") and the
    // system's reason. A final path that is a folder or a device is refused
    // too: the rename would fail, or replace it.
    PendingFile(std::string finalPath, const std::string& what);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& TempPath() const { return _tempPath; }
    const std::string& FinalPath() const { return _finalPath; }
    // Renames the temporary file to the final path; throws std::runtime_error.
    void Commit();
    // Removes the temporary file now.
    void Discard();

private:
    std::string _finalPath;
    std::string _tempPath;
    bool _done = false;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_PENDING_FILE_H
