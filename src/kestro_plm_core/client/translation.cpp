/*
 * Reads a compiled gettext catalogue into memory, keeps one installed for the whole process and
 * answers texts from it. install_translation asks for the user's language, lets findCatalogue pick
 * the file, loads it and hands it to setCatalogue; from then on _ looks texts up in it. The
 * installed pointer is shared state under one mutex, while a loaded catalogue is const and is read
 * without the lock. The readers of the binary data throw on bad input, load adds the file name,
 * and install_translation logs the error.
 */
#include "kestro_plm_core/client/translation.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestrova/filesystem/folders.h"

namespace kestro_plm_core::client {

namespace {

std::mutex& catalogueMutex() {
    static std::mutex m;
    return m;
}

// Hands out a reference to the shared pointer itself, so catalogueMutex must be held while it is
// read or assigned. Null means that nothing is installed.
std::shared_ptr<const Catalogue>& installedCatalogue() {
    static std::shared_ptr<const Catalogue> catalogue;
    return catalogue;
}

// Takes four bytes in the machine's own order and reverses them when swapped is set: 0x12345678
// becomes 0x78563412. The copy by memcpy works at offsets that are not aligned.
std::uint32_t moWord(const std::string& data, std::size_t at, bool swapped) {
    if (at + 4 > data.size()) throw std::runtime_error("truncated");
    std::uint32_t word = 0;
    std::memcpy(&word, data.data() + at, 4);
    if (swapped) word = ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word & 0xFF0000u) >> 8) | (word >> 24);
    return word;
}

// A table entry is eight bytes, length then offset: entry 2 has its length at tableAt + 16 and its
// offset at tableAt + 20.
std::string moString(const std::string& data, std::size_t tableAt, std::uint32_t index, bool swapped) {
    const std::uint32_t length = moWord(data, tableAt + index * 8u, swapped);
    const std::uint32_t offset = moWord(data, tableAt + index * 8u + 4u, swapped);
    // Added in 64 bits, because the sum of two large 32-bit values could wrap round and pass the
    // check.
    if (static_cast<std::uint64_t>(offset) + length > data.size()) throw std::runtime_error("truncated");
    return data.substr(offset, length);
}

}  // namespace

std::shared_ptr<const Catalogue> Catalogue::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("No translation file found for domain: " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string data = buffer.str();
    auto catalogue = std::shared_ptr<Catalogue>(new Catalogue());
    try {
        // Read unswapped, since this word tells the byte order: if it shows up reversed, the other
        // words of the file need reversing too.
        const std::uint32_t magic = moWord(data, 0, false);
        bool swapped = false;
        if (magic == 0xde120495u)
            swapped = true;
        else if (magic != 0x950412deu)
            throw std::runtime_error("bad magic number");
        const std::uint32_t count = moWord(data, 8, swapped);
        const std::uint32_t originals = moWord(data, 12, swapped);
        const std::uint32_t translations = moWord(data, 16, swapped);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string original = moString(data, originals, i, swapped);
            std::string translated = moString(data, translations, i, swapped);
            // Plural forms: the singular text is the key, the first form its translation.
            if (auto nul = original.find('\0'); nul != std::string::npos) original.resize(nul);
            if (auto nul = translated.find('\0'); nul != std::string::npos) translated.resize(nul);
            // In a gettext catalogue the entry with the empty original is the header, so it is
            // left out; kept, it would be the answer for an empty text.
            if (!original.empty()) catalogue->messages_[original] = translated;
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Bad catalogue " + path + ": " + error.what());
    }
    return catalogue;
}

std::string Catalogue::gettext(const std::string& text) const {
    auto it = messages_.find(text);
    // An empty translation counts as none, so the user sees the original text and not a blank.
    return it == messages_.end() || it->second.empty() ? text : it->second;
}

std::string _(const std::string& text) {
    std::shared_ptr<const Catalogue> catalogue;
    {
        // Only the pointer is copied under the lock. The copy keeps the catalogue alive for the
        // lookup even if setCatalogue replaces it meanwhile.
        std::lock_guard lock(catalogueMutex());
        catalogue = installedCatalogue();
    }
    if (!catalogue) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO, "unable to translate " + text);
        return text;
    }
    return catalogue->gettext(text);
}

void setCatalogue(std::shared_ptr<const Catalogue> catalogue) {
    std::lock_guard lock(catalogueMutex());
    installedCatalogue() = std::move(catalogue);
}

std::string findCatalogue(const std::string& folder, const std::string& domain, const std::string& language) {
    namespace fs = std::filesystem;
    std::vector<std::string> languages{language};
    // "it_IT" is tried first and then "it"; a language without an underscore has one candidate
    // only.
    if (auto cut = language.find('_'); cut != std::string::npos) languages.push_back(language.substr(0, cut));
    for (const auto& lang : languages) {
        const fs::path candidate = fs::path(folder) / lang / "LC_MESSAGES" / (domain + ".mo");
        // With the error code, a folder that cannot be examined counts as having no file and the
        // next language is tried.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    throw std::runtime_error("No translation file found for domain: '" + domain + "'");
}

std::string fillText(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // "%s and %s" with the single value "a" gives "a and %s". Filled-in values are not scanned
        // again, so a "%s" inside a value stays as it is.
        if (text[at] == '%' && at + 1 < text.size() && (text[at + 1] == 's' || text[at + 1] == 'r') &&
            next < values.size()) {
            out += text[at + 1] == 's' ? values[next] : common::pycompat::repr(values[next]);
            ++next;
            at += 2;
            continue;
        }
        out.push_back(text[at++]);
    }
    return out;
}

void install_translation() {
    try {
        const std::string language = userInterfaceLanguage();
        auto& configuration = cad::GLOBAL_CONFIGURATION();
        const std::string name = configuration.applicationName();
        const std::string folder =
            (std::filesystem::path(kestrova::filesystem::getApplicationDataDir(name, configuration.author())) /
             "locales")
                .string();
        // setCatalogue runs last, once the file was found and read in full, so a failure leaves
        // the installed catalogue as it was.
        setCatalogue(Catalogue::load(findCatalogue(folder, name, language)));
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR, error.what());
    }
}

}  // namespace kestro_plm_core::client
