// Linux: libsndfile's format codes for the encodings tavstream carries.
#ifndef TAVSTREAM_SNDFILE_FORMAT_H
#define TAVSTREAM_SNDFILE_FORMAT_H

#include <sndfile.h>

#include <string>

#include "audio/Audio.h"

namespace Tavstream {

// Lossless formats only: a lossy one (Vorbis, MP3, ADPCM, ...) decoded and
// encoded again would not give back the input's samples. False for those.
bool EncodingOfSubtype(int subtype, Encoding& encoding);
int SubtypeOf(Encoding encoding);
// libsndfile's name for any subtype, e.g. "IMA ADPCM".
std::string SubtypeName(int subtype);
// sf_strerror(file) as a reason in a sentence: a failed system call as the
// system names it ("No space left on device", not "System error : No space
// left on device."), without libsndfile's final full stop.
std::string SndfileReason(SNDFILE* file);

}  // namespace Tavstream

#endif  // TAVSTREAM_SNDFILE_FORMAT_H
