// The folder a run writes into, and the files in it.
//
// Owned by the run (one per `station run`), used on the station's main
// thread only. The folder is made fresh, or an existing one is checked: it
// must be a real directory (not a link), the user's own and writable by
// nobody else, and one that already holds a run's outputs is refused (the
// lone events.log of a run that never started excepted). Allowed to
// overwrite, the caller takes the folder as it is and every output of an
// earlier run is removed from it first.
//
// A folder another station's run writes into is refused however it is
// asked for: the run holds a lock on the folder's lock file (.station.lock,
// the user's own, readable by nobody else, so that no other user can hold
// it) until it ends (the system drops it with the process, so a station
// that crashed leaves none). A lock file found that is not so (open to
// others, another name of another file, another user's that the user may
// open) is replaced by a fresh one, never changed; another user's closed
// to the user is refused naming them. A command that saves one file
// (SaveFolder) holds the same lock shared while it saves.
//
// Once the folder is open, nothing goes by its name again: every file is
// created, read and rewritten relative to the folder's own descriptor,
// under a new name beside its final one made with O_EXCL|O_NOFOLLOW and
// renamed into place at once. A folder renamed away and replaced by a link
// during the run is never written through (the run's files stay in the
// folder it opened), a link planted under an output's name is replaced,
// never written through, and the rows written later are found under the
// final name even if the station is killed.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/win/atomic_file.h"

namespace kvo::station {

// The readers of a found folder's events.log (a file anyone who could
// write the folder may have written). The text of a line: its eighth
// tab-separated field, empty when it has fewer.
std::string_view logLineText(std::string_view line);
// Whether `log` is the events.log of a run that ended before it started:
// the station recorded its failure (or a stop before the start) and no run
// start. Such a folder holds no results and a retry may use it.
bool isUnstartedRunLog(std::string_view log);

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
// could plant or forge what the station writes there; writable by its
// group is taken when the group is the user's own private one, of the
// user's name and no other member). "" when it may; `where` names the
// folder in the refusal, which says how to go on.
std::string foreignFolderRefusal(unsigned owner, unsigned group, unsigned mode, const std::string& where);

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
    // `write` gets the open descriptor of a fresh temporary file the folder
    // made exclusively (it stays open; the writer writes it from the
    // start) and answers whether it wrote it; the file then replaces
    // `name`. False when the writer failed or the file could not be made.
    template <class Writer>
    bool writeWhole(const std::string& name, Writer&& write) {
        const int fd = createTemporary(name);
        if (fd < 0) return false;
        const bool written = write(fd);
        return finishTemporary(fd, name, written);
    }
    // The content of the regular file `name` in the folder; empty when
    // there is none (or a link, or a folder, under its name) or it could not
    // be read.
    std::optional<std::string> read(const std::string& name) const;
    // Removes the folder, made for a run that ended before it started, when
    // it holds nothing but that run's events.log and the lock file. Answers
    // whether it is gone.
    bool removeIfUnstarted();

private:
    void lock(const std::string& where);
    void checkFound(const std::string& where, bool overwrite);
    [[noreturn]] void refuse(const std::string& why);
    int createTemporary(const std::string& name);
    bool finishTemporary(int fd, const std::string& name, bool keep);
    std::string temporaryName(const std::string& name) const;

    std::filesystem::path m_path;
    int m_dirFd = -1;
    int m_lockFd = -1;
    unsigned m_serial = 0;
};

using kvo::win::writeAll;

// The folder of a file a command saves whole (`show`'s picture,
// `report`'s document), opened once, and a folder of the station's own
// inside it: the document is made there and renamed onto the file's name.
// Everything after the opening goes through the two descriptors: a folder
// renamed away and replaced by a link meanwhile is never written through,
// nor is a link planted under the file's name (a rename replaces it). A
// folder found as a link is refused, as is one that belongs to someone
// else or that others may write into (unless forced), as a run's output
// folder is. A folder a run is writing into is refused; one a run may
// start to write into later is held (the run's lock, shared) until the
// command ends. Throws OutputFolderError.
class SaveFolder {
public:
    SaveFolder(const std::filesystem::path& file, bool force);
    ~SaveFolder();
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    // Where the document is saved: the file's name in the station's
    // folder, reached through the station's descriptor of it.
    std::filesystem::path document() const;
    // `text` with every mention of the station's folder made the user's.
    std::string shownText(std::string text) const;
    // What the user knows as the folder's `document`: its own name beside the file.
    std::filesystem::path shownAs(const std::filesystem::path& document) const;

    // The saved document `name` replaces what stands under that name in the
    // user's folder once it is on the disk; a file it replaces keeps its
    // mode (without set-uid and set-gid).
    void publish(const std::string& name);
    void publish() { publish(m_file.filename().string()); }
    // Why the document `name` could not be written whole (a full disk, a
    // file size limit), in the system's words; "" when the system takes
    // more of it now.
    std::string whyUnwritten(const std::string& name);
    std::string whyUnwritten() { return whyUnwritten(m_file.filename().string()); }

private:
    void holdRunLock();
    [[noreturn]] void fail(const std::string& why);

    std::filesystem::path m_file;
    std::string m_where;
    int m_dirFd = -1;
    int m_privateFd = -1;
    int m_lockFd = -1;
    std::string m_privateName;
};

// Makes the folder `name`, or, where that name is taken, the first free one
// of `name`-2, `name`-3, ...: a folder found is never another run's. Answers
// the folder made; throws OutputFolderError.
std::filesystem::path makeFreshFolder(const std::filesystem::path& name);

}  // namespace kvo::station
