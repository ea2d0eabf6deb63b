// The folder a run writes into, and the files in it.
//
// Owned by the run (one per `station run`), used on the station's main
// thread only. The folder is made fresh, or an existing one is checked: it
// must be a real directory (not a link), the user's own and writable by
// nobody else, and one that already holds a run's outputs is refused (the
// lone events.log of a run that never started excepted). Allowed to
// overwrite, the caller takes the folder as it is and every output of an
// earlier run is removed from it first. A folder another station's run
// writes into is refused however it is asked for: the run holds a lock on
// the folder until it ends (the system drops it with the process, so a
// station that crashed leaves none). Every file is
// created under a new name beside its final one with O_EXCL|O_NOFOLLOW,
// relative to the folder's own descriptor, and renamed into place at once:
// a link planted under an output's name is replaced, never written through,
// and the rows written later are found under the final name even if the
// station is killed.
#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::station {

class OutputFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One output file open for appending. Text goes into a buffer; flush()
// hands it to the kernel (a crash of the station loses nothing flushed).
// The buffer takes whole lines (rows) only. A write the kernel refuses (a
// full disk, a file size limit) leaves the file at its last whole row, and
// the file takes nothing more: every later row is counted as lost.
class OutputFile {
public:
    OutputFile(int fd, std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return m_buffer; }
    // False once the file failed (now or before).
    bool flush();
    // Flushes and closes; false as flush(), or when the close reports an error.
    bool close();
    const std::filesystem::path& path() const { return m_path; }
    bool failed() const { return !m_failure.empty(); }
    // Why the file failed, in the system's words ("No space left on device").
    const std::string& failureReason() const { return m_failure; }
    // "cannot write PATH: REASON".
    std::string failure() const { return "cannot write " + m_path.string() + ": " + m_failure; }
    // Rows (lines) that did not reach the file.
    std::size_t rowsLost() const { return m_rowsLost; }

private:
    void fail(int error, std::size_t keep, std::string_view unwritten);

    int m_fd;
    std::filesystem::path m_path;
    std::ostringstream m_buffer;
    std::size_t m_size = 0;  // bytes in the file, ending with a whole row
    std::string m_failure;
    std::size_t m_rowsLost = 0;
};

// Why a folder the station did not make may not take its files: it must be
// the user's own and writable by nobody else (anyone who may write into it
// could plant or forge what the station writes there). "" when it may;
// `where` names the folder in the refusal, which says how to go on.
std::string foreignFolderRefusal(unsigned owner, unsigned mode, const std::string& where);

class OutputFolder {
public:
    // The names a run writes: a folder holding any of them is a run's.
    static const std::vector<std::string>& outputNames();

    // Makes `path` (its parents as needed) or checks the one there. Throws
    // OutputFolderError saying what is wrong.
    OutputFolder(const std::filesystem::path& path, bool overwrite);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // A new file `name` in the folder (replacing one of that name). Throws
    // OutputFolderError.
    std::unique_ptr<OutputFile> create(const std::string& name);
    // `write` gets the path of a fresh temporary file the folder made
    // exclusively (the writer opens it without following links) and answers
    // whether it wrote it; the file then replaces `name`. False when the
    // writer failed or the file could not be made.
    template <class Writer>
    bool writeWhole(const std::string& name, Writer&& write) {
        const int fd = createTemporary(name);
        if (fd < 0) return false;
        const bool written = write(m_path / temporaryName(name));
        return finishTemporary(fd, name, written);
    }

private:
    void lock(const std::string& where);
    void checkFound(const std::string& where, bool overwrite);
    int createTemporary(const std::string& name);
    bool finishTemporary(int fd, const std::string& name, bool keep);
    std::string temporaryName(const std::string& name) const;

    std::filesystem::path m_path;
    int m_dirFd = -1;
    unsigned m_serial = 0;
};

// Makes the folder `name`, or, where that name is taken, the first free one
// of `name`-2, `name`-3, ...: a folder found is never another run's. Answers
// the folder made; throws OutputFolderError.
std::filesystem::path makeFreshFolder(const std::filesystem::path& name);

}  // namespace kvo::station
