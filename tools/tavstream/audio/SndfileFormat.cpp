/*
 * Translates between libsndfile's subtype codes and tavstream's encodings, and turns libsndfile's
 * names and errors into text for messages. One table serves both directions of the translation, so
 * a format added there is known to reading and writing alike. Nothing here keeps state.
 */
#include "audio/SndfileFormat.h"

#include <sndfile.h>

#include <cstdio>

namespace Tavstream {

namespace {

struct Pair {
    int subtype;
    Encoding encoding;
};

// Both lookups take the first match, so a code or an encoding should appear once.
constexpr Pair Pairs[] = {
    {SF_FORMAT_PCM_S8, Encoding::PcmS8},   {SF_FORMAT_PCM_U8, Encoding::PcmU8},
    {SF_FORMAT_PCM_16, Encoding::Pcm16},   {SF_FORMAT_PCM_24, Encoding::Pcm24},
    {SF_FORMAT_PCM_32, Encoding::Pcm32},   {SF_FORMAT_FLOAT, Encoding::Float},
    {SF_FORMAT_DOUBLE, Encoding::Double},  {SF_FORMAT_ALAC_16, Encoding::Alac16},
    {SF_FORMAT_ALAC_20, Encoding::Alac20}, {SF_FORMAT_ALAC_24, Encoding::Alac24},
    {SF_FORMAT_ALAC_32, Encoding::Alac32},
};

}  // namespace

bool EncodingOfSubtype(int subtype, Encoding& encoding) {
    for (const Pair& pair : Pairs) {
        if (pair.subtype == subtype) {
            encoding = pair.encoding;
            return true;
        }
    }
    return false;
}

int SubtypeOf(Encoding encoding) {
    for (const Pair& pair : Pairs) {
        if (pair.encoding == encoding) {
            return pair.subtype;
        }
    }
    // Reached only for an encoding the table lacks.
    return SF_FORMAT_PCM_16;
}

std::string SubtypeName(int subtype) {
    SF_FORMAT_INFO info{};
    info.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    char unknown[32];
    std::snprintf(unknown, sizeof unknown, "subtype 0x%04x", subtype);
    return unknown;
}

std::string SndfileReason(SNDFILE* file) {
    std::string text = sf_strerror(file);
    // "System error : No space left on device." loses this prefix, then its full stop in the loop
    // below.
    const std::string system = "System error : ";
    if (text.compare(0, system.size(), system) == 0) {
        text.erase(0, system.size());
    }
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace Tavstream
