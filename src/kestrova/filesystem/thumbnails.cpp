#include "kestrova/filesystem/thumbnails.h"

#include <zip.h>

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "common/logging.h"
#include "common/pycompat.h"
#include "common/utf8.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/library_paths.h"
#include "kestrova/filesystem/shell_thumbnails.h"

namespace kestrova::filesystem {

namespace {

namespace fs = std::filesystem;
using common::pycompat::repr;

// File types that carry their own preview: extension (lower case) → archive member.
const std::map<std::string, std::string>& _EMBEDDED_THUMBNAILS() {
    static const std::map<std::string, std::string> table{{".fcstd", "thumbnails/Thumbnail.png"}};
    return table;
}

std::string lowerText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::string fileHead(const std::string& path, std::size_t count) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) throw std::runtime_error("Unable to read " + repr(path));
    std::string head(count, '\0');
    in.read(head.data(), static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

std::vector<fs::path> dataFolders() {
    std::vector<fs::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        folders.emplace_back(home);
    else
        folders.push_back(fs::path(getUserHomeDir()) / ".local" / "share");  // ~/.local/share
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream split(list);
    for (std::string entry; std::getline(split, entry, ':');) folders.emplace_back(entry);
    return folders;
}

// The keys of the section "Thumbnailer Entry" (lower-cased names); none when the file has no
// such section. Throws std::invalid_argument for a line that is no section, key or comment.
std::optional<std::map<std::string, std::string>> thumbnailerEntry(std::istream& in) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    bool inSection = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = trimmedText(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text.front() == '[' && text.back() == ']') {
            section = text.substr(1, text.size() - 2);
            sections[section];
            inSection = true;
            continue;
        }
        const auto cut = text.find_first_of("=:");
        if (cut == std::string::npos || !inSection)
            throw std::invalid_argument("line " + std::to_string(number) + ": " + repr(line));
        sections[section][lowerText(trimmedText(text.substr(0, cut)))] = trimmedText(text.substr(cut + 1));
    }
    auto found = sections.find("Thumbnailer Entry");
    if (found == sections.end()) return std::nullopt;
    return found->second;
}

bool programInstalled(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        std::error_code ec;
        const auto status = fs::status(program, ec);
        return !ec && fs::is_regular_file(status) &&
               (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
                   fs::perms::none;
    }
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

// Words by a POSIX shell's rules for blanks, quotes and backslashes (nothing else).
std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const auto end = line.find('\'', i + 1);
            if (end == std::string::npos) throw std::invalid_argument("No closing quotation in " + repr(line));
            word += line.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size() && std::string("$`\"\\\n").find(line[j + 1]) != std::string::npos)
                    ++j;
                word += line[j];
            }
            if (j >= line.size()) throw std::invalid_argument("No closing quotation in " + repr(line));
            i = j;
            inWord = true;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) throw std::invalid_argument("No escaped character in " + repr(line));
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string fileUrl(const std::string& absolutePath) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolutePath) {
        if (std::isalnum(c) || c == '/' || c == '_' || c == '.' || c == '-' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// One left-to-right pass over the placeholders (%s, %u, %i, %o and %%); text a replacement puts
// in is not scanned again, and other "%" sequences stay.
std::string placeholders(const std::string& word, const std::string& input, const std::string& output, int size) {
    static const std::regex pattern("%([suio%])");
    std::string out;
    auto rest = word.cbegin();
    for (std::sregex_iterator match(word.cbegin(), word.cend(), pattern), end; match != end; ++match) {
        out.append(rest, (*match)[0].first);
        switch ((*match)[1].str()[0]) {
            case 's': out += std::to_string(size); break;
            case 'u': out += fileUrl(input); break;
            case 'i': out += input; break;
            case 'o': out += output; break;
            default: out += '%'; break;
        }
        rest = (*match)[0].second;
    }
    out.append(rest, word.cend());
    return out;
}

std::string askedMimeType(const QString& input) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(input, QMimeDatabase::MatchExtension);
    return type.isDefault() ? std::string() : type.name().toStdString();
}

// Qt answers a type by name from the MIME database's patterns, compiling its rarer patterns
// anew at every question (tens of microseconds a name, and a save asks for every part). A
// pattern that begins "*." matches a name or not by what follows the name's first dot, so where
// none of the database's other patterns (whole names, beginnings, "*~") matches a name, every
// name with that ending has the same type: the answer is kept per ending. The other patterns
// are read from the database's "globs2" files and checked with one expression compiled once;
// where Qt would read anything those files do not list, nothing is kept.
class TypesByEnding {
public:
    std::string typeOf(const std::string& input) {
        const QString path = QString::fromStdString(input);
#ifdef _WIN32
        const QString name = QFileInfo(path).fileName();
#else
        // The name after the last slash, as QFileInfo gives it (without making one per part).
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
#endif
        const qsizetype dot = name.indexOf(u'.');
        std::lock_guard lock(mutex_);
        if (!read_) {
            others_ = otherPatterns();
            read_ = true;
        }
        if (dot < 0 || !others_ || others_->match(name).hasMatch()) return askedMimeType(path);
        const std::string ending = name.mid(dot).toStdString();
        if (const auto known = byEnding_.find(ending); known != byEnding_.end()) return known->second;
        return byEnding_.emplace(ending, askedMimeType(path)).first->second;
    }

private:
    // The patterns not beginning "*." of the MIME folders Qt reads, as one expression; none when
    // Qt reads patterns from elsewhere: a folder without its "mime.cache" and "globs2", Qt's
    // built-in database (taken where no folder holds the freedesktop.org types) or, with
    // QT_NO_MIME_CACHE set, the folders' XML packages.
    static std::optional<QRegularExpression> otherPatterns() {
        if (qEnvironmentVariableIsSet("QT_NO_MIME_CACHE")) return std::nullopt;
        const QStringList folders =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
        bool freedesktopTypes = false;
        QStringList alternatives;
        for (const QString& folder : folders) {
            freedesktopTypes = freedesktopTypes || QFileInfo::exists(folder + "/packages/freedesktop.org.xml");
            QFile globs(folder + "/globs2");
            if (!QFileInfo::exists(folder + "/mime.cache") || !globs.open(QIODevice::ReadOnly | QIODevice::Text))
                return std::nullopt;
            // Read whole and cut into lines here: line by line the device costs more than the
            // patterns' own work.
            const QList<QByteArray> lines = globs.readAll().split('\n');
            for (const QByteArray& bytes : lines) {
                // "weight:type:pattern" with ":flags" after it when the pattern has any.
                const QString line = QString::fromUtf8(bytes).trimmed();
                if (line.isEmpty() || line.startsWith(u'#')) continue;
                const QStringList fields = line.split(u':');
                if (fields.size() < 3) return std::nullopt;
                const QString whole = fields.mid(2).join(u':');
                QStringList readings{whole};
                // A colon may also belong to the pattern: both readings are checked.
                if (fields.size() > 3) readings << fields.mid(2, fields.size() - 3).join(u':');
                for (const QString& pattern : readings)
                    if (!pattern.startsWith(u"*.")) alternatives << QRegularExpression::wildcardToRegularExpression(pattern);
            }
        }
        if (!freedesktopTypes) return std::nullopt;
        // Letter case is ignored here, more widely than some patterns do: a name that one of
        // them might match is asked of Qt.
        QRegularExpression any(alternatives.isEmpty() ? QStringLiteral("(?!)") : alternatives.join(u'|'),
                               QRegularExpression::CaseInsensitiveOption);
        if (!any.isValid()) return std::nullopt;
        any.optimize();
        return any;
    }

    std::mutex mutex_;
    bool read_ = false;
    std::optional<QRegularExpression> others_;
    std::unordered_map<std::string, std::string> byEnding_;
};

std::string extensionMimeType(const std::string& input) {
    static TypesByEnding types;
    return types.typeOf(input);
}

// A thumbnailer file as read: its keys, or why it could not be read.
struct ReadThumbnailer {
    bool readable = false;  // opened as a file
    std::optional<std::map<std::string, std::string>> keys;
    std::string unreadable;   // the parser's words for a file that is no thumbnailer entry
    std::string undecodable;  // why the file is not UTF-8 text
};

// What a OneThumbnailerLookup keeps while it lives: whether xdg-mime is installed, each
// thumbnailer file as read, and what _thumbnailerFor answered for each type (the Exec line, or
// the text of what it threw).
struct LookupScope {
    std::mutex mutex;
    int depth = 0;
    std::optional<bool> xdgMime;
    std::map<fs::path, ReadThumbnailer> files;
    std::map<std::string, std::pair<std::string, std::optional<std::string>>> answers;
};
LookupScope& lookupScope() {
    static LookupScope scope;
    return scope;
}

// Whether "xdg-mime" is a program on the search path: looked up at every call, except inside a
// OneThumbnailerLookup, where the first answer serves the rest.
bool xdgMimeInstalled() {
    auto& scope = lookupScope();
    {
        std::lock_guard lock(scope.mutex);
        if (scope.depth > 0 && scope.xdgMime) return *scope.xdgMime;
    }
    const bool installed = !QStandardPaths::findExecutable("xdg-mime").isEmpty();
    std::lock_guard lock(scope.mutex);
    if (scope.depth > 0) scope.xdgMime = installed;
    return installed;
}

std::string mimeTypeOf(const std::string& input) {
    // Where no "xdg-mime" can be run, the extension table answers without a process tried.
    if (!xdgMimeInstalled()) return extensionMimeType(input);
    QProcess query;
    query.start("xdg-mime", {"query", "filetype", QString::fromStdString(input)});
    if (!query.waitForStarted()) {
        if (query.error() == QProcess::FailedToStart) return extensionMimeType(input);
    }
    if (!query.waitForFinished(30000)) {
        query.kill();
        query.waitForFinished();
        throw std::runtime_error("xdg-mime timed out after 30 seconds for " + repr(input));
    }
    return trimmedText(query.readAllStandardOutput().toStdString());
}

}  // namespace

ImageSize _pngSize(std::string_view head) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (head.substr(0, std::min<std::size_t>(head.size(), 8)) != signature) throw std::runtime_error("Not a PNG image");
    if (head.size() < 24) throw std::runtime_error("Incomplete PNG header: " + std::to_string(head.size()) + " bytes");
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(head[at + i]);
        return value;
    };
    return {number(16), number(20)};
}

std::optional<ImageSize> _embeddedThumbnail(const std::string& from_file, const std::string& to_file) {
    const std::string extension = lowerText(fs::path(from_file).extension().string());
    const auto row = _EMBEDDED_THUMBNAILS().find(extension);
    if (row == _EMBEDDED_THUMBNAILS().end()) return std::nullopt;
    std::string error;
    zip_t* archive = openZipArchive(from_file, ZIP_RDONLY, error);
    if (!archive) throw std::runtime_error(from_file + ": " + error);
    std::string bytes;
    const zip_int64_t index = zip_name_locate(archive, row->second.c_str(), 0);
    if (index < 0) {
        zip_close(archive);
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_file_t* member = zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0
                             ? zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0)
                             : nullptr;
    if (!member) {
        const std::string text = zip_strerror(archive);
        zip_close(archive);
        throw std::runtime_error(from_file + ": " + text);
    }
    // The member is read in pieces, never beyond the cap nor beyond the size its entry claims
    // (and one byte more, to see it run over): a small file whose preview inflates to gigabytes,
    // or to more than it says, is refused at once.
    const auto refused = [&](const std::string& why) {
        zip_fclose(member);
        zip_close(archive);
        return std::runtime_error(from_file + ": " + why);
    };
    const std::string overCap = "the preview is larger than " + std::to_string(EMBEDDED_PREVIEW_MAX_BYTES >> 20) + " MB";
    const bool claimed = (stat.valid & ZIP_STAT_SIZE) != 0;
    if (claimed && stat.size > EMBEDDED_PREVIEW_MAX_BYTES) throw refused(overCap);
    const std::size_t limit = claimed ? static_cast<std::size_t>(stat.size) : EMBEDDED_PREVIEW_MAX_BYTES;
    char piece[65536];
    for (;;) {
        const std::size_t wanted = std::min<std::size_t>(sizeof piece, limit + 1 - bytes.size());
        const zip_int64_t read = zip_fread(member, piece, wanted);
        if (read < 0) {
            const std::string text = zip_file_strerror(member);
            zip_fclose(member);
            zip_close(archive);
            throw std::runtime_error(from_file + ": the preview could not be read whole: " + text);
        }
        if (read == 0) break;
        if (bytes.size() + static_cast<std::size_t>(read) > limit)
            throw refused(claimed ? "the preview is larger than the " + std::to_string(stat.size) +
                                        " bytes its entry claims"
                                  : overCap);
        bytes.append(piece, static_cast<std::size_t>(read));
    }
    zip_fclose(member);
    zip_close(archive);
    const ImageSize size = _pngSize(bytes);
    std::ofstream out(fs::path(to_file), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("Unable to write " + repr(to_file));
    return size;
}

namespace {

// The thumbnailer file's entry: read at every call, except inside a OneThumbnailerLookup, where
// each file is read once (every part of an Upload asks).
ReadThumbnailer readThumbnailer(const fs::path& path) {
    auto& scope = lookupScope();
    {
        std::lock_guard lock(scope.mutex);
        if (scope.depth > 0)
            if (auto found = scope.files.find(path); found != scope.files.end()) return found->second;
    }
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || fs::is_directory(status)) return {};
    ReadThumbnailer read{false, std::nullopt, "", ""};
    std::ifstream in(path, std::ios::binary);
    if (!in) return read;
    read.readable = true;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    if (const auto bad = common::firstNonUtf8(text)) {
        read.undecodable = path.string() + ": the file is not UTF-8 text (at byte " + std::to_string(*bad) + ")";
    } else {
        std::istringstream lines(text);
        try {
            read.keys = thumbnailerEntry(lines);
        } catch (const std::invalid_argument& error) {
            read.unreadable = error.what();
        }
    }
    std::lock_guard lock(scope.mutex);
    if (scope.depth > 0) scope.files[path] = read;
    return read;
}

}  // namespace

OneThumbnailerLookup::OneThumbnailerLookup() {
    auto& scope = lookupScope();
    std::lock_guard lock(scope.mutex);
    ++scope.depth;
}

OneThumbnailerLookup::~OneThumbnailerLookup() {
    auto& scope = lookupScope();
    std::lock_guard lock(scope.mutex);
    if (--scope.depth > 0) return;
    scope.xdgMime.reset();
    scope.files.clear();
    scope.answers.clear();
}

std::string freshBeside(const std::string& target) { return target + "." + randomName(12) + ".png"; }

std::string _mimeTypeOfName(const std::string& path) { return extensionMimeType(path); }

namespace {

std::string thumbnailerInFolders(const std::string& mime_type);

}  // namespace

std::string _thumbnailerFor(const std::string& mime_type) {
    auto& lookups = lookupScope();
    {
        std::lock_guard lock(lookups.mutex);
        const auto found = lookups.depth > 0 ? lookups.answers.find(mime_type) : lookups.answers.end();
        if (found != lookups.answers.end()) {
            if (found->second.second) throw std::runtime_error(*found->second.second);
            return found->second.first;
        }
    }
    std::pair<std::string, std::optional<std::string>> answer;
    try {
        answer.first = thumbnailerInFolders(mime_type);
    } catch (const std::runtime_error& error) {
        answer.second = error.what();
    }
    {
        std::lock_guard lock(lookups.mutex);
        if (lookups.depth > 0) lookups.answers.emplace(mime_type, answer);
    }
    if (answer.second) throw std::runtime_error(*answer.second);
    return answer.first;
}

namespace {

std::string thumbnailerInFolders(const std::string& mime_type) {
    for (const auto& base : dataFolders()) {
        const auto folder = base / "thumbnailers";
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (name.size() < 12 || name.compare(name.size() - 12, 12, ".thumbnailer") != 0) continue;
            ReadThumbnailer read = readThumbnailer(folder / name);
            if (!read.readable) continue;
            // A file that is no UTF-8 text is not passed over as a syntax error is: the
            // folder's thumbnailers cannot be told apart while one of them cannot be read.
            if (!read.undecodable.empty()) throw std::runtime_error(read.undecodable);
            if (!read.unreadable.empty()) {
                LK_WARNING("Unreadable thumbnailer " + name + ": " + read.unreadable);
                continue;
            }
            auto& keys = read.keys;
            if (!keys) continue;
            // Key names match without regard to letter case: the reader keeps them lower-cased.
            const auto key = [&keys](const std::string& name) { return (*keys)[lowerText(name)]; };
            std::stringstream types(key("MimeType"));
            bool serves = false;
            for (std::string type; std::getline(types, type, ';');) serves = serves || (!type.empty() && type == mime_type);
            if (!serves) continue;
            const std::string tryExec = key("TryExec");
            if (!tryExec.empty() && !programInstalled(tryExec)) continue;
            if (const std::string exec = key("Exec"); !exec.empty()) return exec;
        }
    }
    return "";
}

// What std::filesystem::path(name).extension() answers, without parsing the whole path (asked
// once for every part of an Upload).
std::string nameExtension(std::string_view name) {
#ifdef _WIN32
    const std::size_t slash = name.find_last_of("/\\");
#else
    const std::size_t slash = name.rfind('/');
#endif
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (file == "." || file == "..") return {};
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(file.substr(dot));
}

// The absolute form of a file's path, as std::filesystem::absolute gives it; a path absolute
// already is that form itself (but on Windows, where it is also made canonical).
std::string absoluteName(const std::string& name) {
#ifndef _WIN32
    if (!name.empty() && name.front() == '/') return name;
#endif
    return fs::absolute(fs::path(name)).string();
}

std::string noThumbnailer(const std::string& from_file, const std::string& mime) {
    return "No thumbnailer installed for " + from_file + " (" + (mime.empty() ? "unknown type" : mime) + ")";
}

}  // namespace

std::optional<std::string> knownWithoutPreview(const std::string& from_file) {
    // Only what is answered without a process: the name's type where no xdg-mime can be run.
    if (_EMBEDDED_THUMBNAILS().count(lowerText(nameExtension(from_file))) || windowsThumbnailRoad() ||
        xdgMimeInstalled())
        return std::nullopt;
    try {
        const std::string mime = extensionMimeType(absoluteName(from_file));
        if (!_thumbnailerFor(mime).empty()) return std::nullopt;
        return noThumbnailer(from_file, mime);
    } catch (const std::exception&) {
        return std::nullopt;  // a try tells what goes wrong
    }
}

void prepareFileTypes() {
    // Only where knownWithoutPreview reads them.
    if (windowsThumbnailRoad() || xdgMimeInstalled()) return;
    try {
        extensionMimeType("preview.png");
    } catch (const std::exception&) {
        // the first file asked about says what goes wrong
    }
}

ImageSize _freedesktopThumbnail(const std::string& from_file, const std::string& to_file, int size) {
    const std::string input = fs::absolute(fs::path(from_file)).string();
    const std::string mime = mimeTypeOf(input);
    const std::string command = _thumbnailerFor(mime);
    if (command.empty()) throw std::runtime_error(noThumbnailer(from_file, mime));
    std::vector<std::string> words = shellWords(command);
    if (words.empty()) throw std::runtime_error("The thumbnailer for " + mime + " names no program");
    QStringList arguments;
    for (std::size_t i = 1; i < words.size(); ++i)
        arguments << QString::fromStdString(placeholders(words[i], input, to_file, size));
    QProcess thumbnailer;
    thumbnailer.start(QString::fromStdString(placeholders(words[0], input, to_file, size)), arguments);
    if (!thumbnailer.waitForStarted())
        throw std::runtime_error("The thumbnailer " + repr(words[0]) + " could not be started: " +
                                 thumbnailer.errorString().toStdString());
    if (!thumbnailer.waitForFinished(120000)) {
        thumbnailer.kill();
        thumbnailer.waitForFinished();
        throw std::runtime_error("The thumbnailer for " + from_file + " timed out after 120 seconds");
    }
    const int status = thumbnailer.exitStatus() == QProcess::NormalExit ? thumbnailer.exitCode() : -1;
    std::error_code ec;
    if (status != 0 || !fs::exists(fs::path(to_file), ec)) {
        std::string said = trimmedText(thumbnailer.readAllStandardError().toStdString());
        if (said.empty()) said = trimmedText(thumbnailer.readAllStandardOutput().toStdString());
        // The first 300 characters, never a character cut in two.
        std::size_t end = 0;
        for (int characters = 0; end < said.size(); ++end) {
            if ((static_cast<unsigned char>(said[end]) & 0xC0) != 0x80 && characters++ == 300) break;
        }
        throw std::runtime_error("The thumbnailer for " + from_file + " failed (exit " + std::to_string(status) +
                                 "): " + said.substr(0, end));
    }
    return _pngSize(fileHead(to_file, 24));
}

ImageSize fitSquareImage(const std::string& path, double margin, int tolerance) {
    QImage read(QString::fromStdString(path));
    if (read.isNull()) throw std::runtime_error("Unable to read the image " + repr(path));
    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const QRgb background = image.pixel(0, 0);
    if (image.pixel(width - 1, 0) != background || image.pixel(0, height - 1) != background ||
        image.pixel(width - 1, height - 1) != background)
        return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    const int bgA = qAlpha(background), bgR = qRed(background), bgG = qGreen(background), bgB = qBlue(background);
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            const bool drawn = std::abs(alpha - bgA) > tolerance ||
                               (alpha != 0 && (std::abs(qRed(pixel) - bgR) > tolerance ||
                                               std::abs(qGreen(pixel) - bgG) > tolerance ||
                                               std::abs(qBlue(pixel) - bgB) > tolerance));
            if (!drawn) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) throw std::runtime_error("Nothing is drawn on " + repr(path) + ": one colour all over");
    const QRect drawnRect(left, top, right - left + 1, bottom - top + 1);
    int side = std::max(drawnRect.width(), drawnRect.height());
    side += 2 * static_cast<int>(std::nearbyint(side * margin));
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(background);
    {
        QPainter painter(&square);
        painter.drawImage(QPoint((side - drawnRect.width()) / 2, (side - drawnRect.height()) / 2), image, drawnRect);
    }
    if (!square.save(QString::fromStdString(path))) throw std::runtime_error("Unable to write the image " + repr(path));
    return {static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side)};
}

ImageSize saveImage(const std::string& from_file, const std::string& to_file, std::optional<std::pair<int, int>> size,
                    int quality) {
    QImageReader reader(QString::fromStdString(from_file));
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("Unable to read the image " + repr(from_file));
    if (size && (image.width() != size->first || image.height() != size->second))
        image = image.scaled(size->first, size->second, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The same file is the one the system would open for both names (without regard to letter
    // case where the file system ignores it): written over in place, never removed first.
    if (QFileInfo(QString::fromStdString(from_file)) != QFileInfo(QString::fromStdString(to_file))) removeFile(to_file);
    if (!image.save(QString::fromStdString(to_file), nullptr, quality))
        throw std::runtime_error("Unable to write the image " + repr(to_file) + ": format not supported by this Qt?");
    return {static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height())};
}

ImageSize extractThumbnail(const std::string& from_file, const std::string& to_file, int size, bool square) {
    removeFile(to_file);
    if (!_embeddedThumbnail(from_file, to_file)) {
        if (windowsThumbnailRoad())
            _windowsRoadThumbnail(from_file, to_file, size);
        else
            _freedesktopThumbnail(from_file, to_file, size);
    }
    if (!square) return _pngSize(fileHead(to_file, 24));
    try {
        return fitSquareImage(to_file);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(to_file), ec);
        throw;
    }
}

}  // namespace kestrova::filesystem
