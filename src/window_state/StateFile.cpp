#include "window_state/StateFile.h"

#include "core/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

namespace vesko::window_state {

namespace fs = std::filesystem;

std::optional<fs::path> config_home(const std::optional<std::string>& xdg_config_home,
    const std::optional<std::string>& home)
{
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules; it
    // would make the file's place depend on the working directory.
    if (xdg_config_home && xdg_config_home->starts_with('/'))
        return fs::path(*xdg_config_home);
    if (home && !home->empty())
        return fs::path(*home) / ".config";
    return std::nullopt;
}

std::optional<fs::path> user_config_home()
{
    auto env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    std::optional<std::string> home = env("HOME");
    if (!home || home->empty()) {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return config_home(env("XDG_CONFIG_HOME"), home);
}

fs::path state_file_path(const fs::path& config_home, std::string_view identifier, std::string_view filename)
{
    return config_home / identifier / filename;
}

namespace {

using Json = nlohmann::json;

// Follows the SAX events of one document and accepts only the state file's
// shape: an object whose members are records. Returning false from any event
// stops the parse, which then rejects the whole document.
class StrictReader final : public nlohmann::json_sax<Json> {
public:
    RecordMap records;

    bool null() override { return scalar([](auto) { return false; }); }
    bool boolean(bool value) override
    {
        return scalar([&](auto member) {
            if constexpr (std::is_same_v<decltype(member), bool WindowRecord::*>) {
                m_record.*member = value;
                return true;
            }
            return false;
        });
    }
    bool number_integer(number_integer_t value) override { return integer(value < 0, value); }
    bool number_unsigned(number_unsigned_t value) override { return integer(false, value); }
    bool number_float(number_float_t, const string_t&) override { return scalar([](auto) { return false; }); }
    bool string(string_t&) override { return scalar([](auto) { return false; }); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override
    {
        switch (m_where) {
        case Where::Document:
            m_where = Where::Table;
            return true;
        case Where::RecordValue:
            m_where = Where::Record;
            m_record = {};
            m_keys.clear();
            m_known.reset();
            return true;
        case Where::FieldValue:
            return m_field < 0 && start_skip();
        case Where::Skipping:
            return deeper();
        default:
            return false;
        }
    }

    bool key(string_t& name) override
    {
        switch (m_where) {
        case Where::Table:
            m_label = name;
            m_where = Where::RecordValue;
            return true;
        case Where::Record:
            if (!m_keys.insert(name).second)
                return false;  // a key twice in one record
            m_field = field_index(name);
            m_where = Where::FieldValue;
            return true;
        case Where::Skipping:
            return true;
        default:
            return false;
        }
    }

    bool end_object() override
    {
        switch (m_where) {
        case Where::Table:
            m_where = Where::Done;
            return true;
        case Where::Record:
            if (!m_known.all())
                return false;
            records.insert_or_assign(m_label, m_record);
            m_where = Where::Table;
            return true;
        case Where::Skipping:
            return end_skip();
        default:
            return false;
        }
    }

    bool start_array(std::size_t) override
    {
        if (m_where == Where::Skipping)
            return deeper();
        return m_where == Where::FieldValue && m_field < 0 && start_skip();
    }

    bool end_array() override { return m_where == Where::Skipping && end_skip(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Where { Document, Table, RecordValue, Record, FieldValue, Skipping, Done };
    static constexpr int kMaxSkipDepth = int(core::kJsonLimits.max_depth);

    static int field_index(const std::string& name)
    {
        for (int i = 0; i < int(std::size(kRecordFields)); ++i)
            if (name == kRecordFields[i].key)
                return i;
        return -1;
    }

    // A scalar value: stored by `store` for a known field, dropped for an
    // unknown one, an error anywhere else.
    template <class Store>
    bool scalar(Store store)
    {
        if (m_where == Where::Skipping)
            return true;
        if (m_where != Where::FieldValue)
            return false;
        m_where = Where::Record;
        if (m_field < 0)
            return true;
        if (!std::visit(store, kRecordFields[m_field].member))
            return false;
        m_known.set(size_t(m_field));
        return true;
    }

    template <class Int>
    bool integer(bool negative, Int value)
    {
        return scalar([&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, std::uint32_t WindowRecord::*>) {
                if (negative || std::uint64_t(value) > UINT32_MAX)
                    return false;
                m_record.*member = std::uint32_t(value);
                return true;
            } else if constexpr (std::is_same_v<Member, std::int32_t WindowRecord::*>) {
                if (negative ? std::int64_t(value) < INT32_MIN : std::uint64_t(value) > INT32_MAX)
                    return false;
                m_record.*member = std::int32_t(value);
                return true;
            }
            return false;
        });
    }

    bool start_skip()
    {
        m_where = Where::Skipping;
        m_skip_depth = 1;
        return true;
    }

    // An unknown value is skipped without being built, but not to any depth.
    bool deeper()
    {
        if (m_skip_depth >= kMaxSkipDepth)
            return false;
        ++m_skip_depth;
        return true;
    }

    bool end_skip()
    {
        if (--m_skip_depth == 0)
            m_where = Where::Record;
        return true;
    }

    Where m_where = Where::Document;
    std::string m_label;
    WindowRecord m_record;
    std::set<std::string> m_keys;
    std::bitset<std::size(kRecordFields)> m_known;
    int m_field = -1;
    int m_skip_depth = 0;
};

} // namespace

std::optional<RecordMap> parse_state(std::string_view text)
{
    // JSON white space does not include a byte-order mark, which the parser
    // would otherwise skip.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    StrictReader reader;
    try {
        // Strict: nothing but white space may follow the object.
        if (!Json::sax_parse(text, &reader, Json::input_format_t::json, true))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::move(reader.records);
}

std::string serialize_state(const RecordMap& records)
{
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [label, record] : records) {
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        const WindowRecord& values = record;  // clang 14 cannot capture a structured binding
        for (const RecordField& field : kRecordFields)
            std::visit([&](auto member) { fields[field.key] = values.*member; }, field.member);
        document[label] = std::move(fields);
    }
    // Labels come from our own windows or from a file that passed the strict
    // reader, so they are valid UTF-8; replacing keeps a bad byte from ever
    // turning into an exception here.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> read_state_text(const fs::path& file)
{
    // Non-blocking and regular files only: a FIFO, a device or a socket at
    // this path must not hold start-up (nor the file be opened as a
    // controlling terminal).
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::uint64_t(info.st_size) <= kMaxStateFileBytes) {
        text.emplace();
        char buffer[16384];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || text->size() + std::size_t(got) > kMaxStateFileBytes) {
                text.reset();  // unreadable, or it grew past the limit
                break;
            }
            if (got == 0)
                break;
            text->append(buffer, std::size_t(got));
        }
    }
    close(fd);
    return text;
}

RecordMap load_state_file(const fs::path& file)
{
    auto text = read_state_text(file);
    if (!text)
        return {};
    return parse_state(*text).value_or(RecordMap {});
}

namespace {

std::string system_error_text(const std::string& what, const fs::path& path, int error)
{
    return what + " " + path.string() + ": " + std::strerror(error);
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLetters = 8;

// Whether `name` is that of one of `file`'s temporary files.
bool is_temp_name(const std::string& name, const std::string& file_name)
{
    if (name.size() != file_name.size() + 1 + kSuffixLetters || !name.starts_with(file_name)
        || name[file_name.size()] != '.')
        return false;
    return name.find_first_not_of(kLetters, file_name.size() + 1) == std::string::npos;
}

// Removes the temporary files that saves killed before their rename left
// beside `file`. A save holds a lock on its temporary file from the moment it
// exists until it is renamed or removed, and the kernel frees the lock with
// the process: a file with something in it whose lock is free is abandoned.
// An empty one may be a save's that has not taken its lock yet, and costs
// nothing where it is.
void remove_abandoned_temp_files(const fs::path& file)
{
    const std::string file_name = file.filename().string();
    std::vector<fs::path> abandoned;
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error))
        if (is_temp_name(it->path().filename().string(), file_name))
            abandoned.push_back(it->path());
    for (const fs::path& temp : abandoned) {
        int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_uid == geteuid()
            && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(temp.c_str());
        close(fd);
    }
}

// Creates a new file named after `file` with a random suffix, locked for as
// long as it is open; its name is returned in `temp`. O_EXCL: never write
// through something already there.
int create_temp_file(const fs::path& file, fs::path& temp)
{
    std::random_device entropy;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix = ".";
        for (std::size_t i = 0; i < kSuffixLetters; ++i)
            suffix += kLetters[pick(entropy)];
        temp = file;
        temp += suffix;
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            close(fd);
            unlink(temp.c_str());
            errno = error;
            return -1;
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

Result<void> write_all(int fd, std::string_view contents, const fs::path& temp)
{
    while (!contents.empty()) {
        ssize_t written = write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return make_error(system_error_text("Failed to write", temp, errno));
        contents.remove_prefix(size_t(written));
    }
    if (fsync(fd) != 0)
        return make_error(system_error_text("Failed to write", temp, errno));
    return {};
}

} // namespace

Result<void> write_state_file(const fs::path& file, std::string_view contents)
{
    const fs::path dir = file.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return make_error("Failed to create " + dir.string() + ": " + ec.message());

    remove_abandoned_temp_files(file);
    fs::path temp;
    int fd = create_temp_file(file, temp);
    if (fd < 0)
        return make_error(system_error_text("Failed to create", temp, errno));

    // A half-written temporary file must never replace the old state, and it
    // must not be left behind either.
    // The lock belongs to the open file, not to one descriptor: a duplicate
    // keeps it until the temporary name is gone, after the writing one closes.
    const int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    Result<void> written = write_all(fd, contents, temp);
    if (close(fd) != 0 && written)
        written = make_error(system_error_text("Failed to write", temp, errno));
    if (written && rename(temp.c_str(), file.c_str()) != 0)
        written = make_error(system_error_text("Failed to replace", file, errno));
    if (!written)
        unlink(temp.c_str());
    if (lock >= 0)
        close(lock);
    if (!written)
        return written;

    // Make the rename itself durable; the new contents are already on disk.
    int dir_fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return {};
}

} // namespace vesko::window_state
