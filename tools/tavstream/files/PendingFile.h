// A file written under a temporary name beside the one it replaces
// ("out.wav.partial-PID.wav"), and renamed into place only once it is
// complete, so that a run that fails or is interrupted leaves the old file
// as it was and no partial file behind (a killed one leaves the partial
// file, which its name says it is).
#ifndef TAVSTREAM_PENDING_FILE_H
#define TAVSTREAM_PENDING_FILE_H

#include <string>

namespace Tavstream {

class PendingFile {
public:
    // Creates the temporary file at once, beside the file it is to replace,
    // so that a path that cannot be written is reported before anything
    // streams: throws BadInput naming `what` ("output", "timeline") and the
    // system's reason. A final path that is a symbolic link is written
    // through: the file its links lead to is replaced and the links stay. A
    // dangling link, a folder, a device, a pipe or a descriptor under /proc
    // is refused: the rename would fail, or replace it; so are a file the
    // user may not write and one with other hard links. The file that
    // replaces another gets its permissions (FileReplace.h). Standard
    // output ("-") is no file: the output writes it live (AudioOutput).
    PendingFile(std::string finalPath, const std::string& what);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& TempPath() const { return _tempPath; }
    const std::string& FinalPath() const { return _finalPath; }

    // Renames the temporary file to the file it replaces, with the exact
    // permissions of the file it replaces; throws std::runtime_error.
    void Commit();
    // Removes the temporary file now.
    void Discard();

private:
    void CreateTemporary(const std::string& base, const std::string& extension,
                         const std::string& cannot);

    std::string _finalPath;   // as the user named it
    std::string _targetPath;  // the file the rename replaces: _finalPath, its links followed
    std::string _tempPath;
    bool _done = false;
};

// Creates a new, empty file `base` + `extension`, or where that name is
// taken (by a file an earlier run with the same process id left) `base` +
// "-1" + `extension`, and so on a few times. Returns 0 or the errno value
// that says why it failed; `path` is the last name tried.
int CreateFreshFile(const std::string& base, const std::string& extension, std::string& path);

}  // namespace Tavstream

#endif  // TAVSTREAM_PENDING_FILE_H
