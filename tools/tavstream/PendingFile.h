// A file written under a temporary name beside its final path and renamed
// into place only once it is complete, so that a run that fails leaves no
// partial file behind.
#ifndef TAVSTREAM_PENDING_FILE_H
#define TAVSTREAM_PENDING_FILE_H

#include <string>

namespace Tavstream {

class PendingFile {
public:
    explicit PendingFile(std::string finalPath);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& TempPath() const { return _tempPath; }
    const std::string& FinalPath() const { return _finalPath; }
    // Renames the temporary file to the final path; throws std::runtime_error.
    void Commit();

private:
    std::string _finalPath;
    std::string _tempPath;
    bool _committed = false;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_PENDING_FILE_H
