// Clips: header parsing for WAV and Ogg Vorbis (lengths come from the files, identically for every
// backend), loading by address through Engine/Assets.
#include <cstring>
#include <fstream>
#include <mutex>

#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/Log.h"

namespace Engine {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 bits before its shift, because a top byte of 0x80 or more moved up by
// 24 would overflow a plain int. Building the value byte by byte also makes it independent of the
// host's byte order and of the pointer's alignment. The caller must have checked that four bytes
// are there.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Returns false so a parser can report and leave in one statement; a null error just drops the
// text.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Walks the RIFF chunks from offset 12 and returns as soon as it meets the data chunk, so fmt (and
// fact, for compressed formats) must come earlier in the file. Unknown chunks are stepped over.
bool ReadWav(const std::vector<uint8_t>& b, AudioFileInfo* info, std::string* error) {
    const size_t n = b.size();
    if (n < 12 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return Fail(error, "not a WAVE file");
    bool haveFmt = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    int64_t factFrames = -1;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint8_t* h = b.data() + pos;
        // Kept in 64 bits so that adding the pad byte to a size near 4 GiB does not wrap to zero.
        uint64_t size = Le32(h + 4);
        size_t body = pos + 8;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > n) return Fail(error, "WAV fmt chunk is truncated");
            format = Le16(b.data() + body);
            channels = Le16(b.data() + body + 2);
            rate = Le32(b.data() + body + 4);
            blockAlign = Le16(b.data() + body + 12);
            bits = Le16(b.data() + body + 14);
            if (format == 0xFFFE) {
                // The tag read below sits at bytes 24 and 25 of the body, hence the check for 26
                // bytes in the file.
                if (size < 40 || body + 26 > n) return Fail(error, "WAV extensible fmt chunk is truncated");
                format = Le16(b.data() + body + 24);  // the sub-format GUID starts with the format tag
            }
            haveFmt = true;
        } else if (std::memcmp(h, "fact", 4) == 0 && size >= 4 && body + 4 <= n) {
            // Stays -1 when no fact chunk was seen; PCM and float files ignore it and count frames
            // from the data size.
            factFrames = Le32(b.data() + body);
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!haveFmt) return Fail(error, "WAV data chunk comes before its fmt chunk");
            if (channels < 1 || channels > 8) return Fail(error, "WAV has " + std::to_string(channels) + " channels");
            if (rate < 1 || rate > 384000) return Fail(error, "WAV sample rate " + std::to_string(rate) + " is out of range");
            // Cannot underflow, since the loop condition guarantees that the 8-byte chunk header
            // fits.
            uint64_t available = n - body;
            if (size > available) {
                Log::Warning("WAV data chunk says " + std::to_string(size) + " bytes but the file holds " +
                             std::to_string(available) + "; using what is there");
                // A file cut short still loads with a shorter length: 1000 bytes promised but 600
                // present, at 4 bytes per frame, gives 150 frames.
                size = available;
            }
            info->channels = channels;
            info->frequency = static_cast<int>(rate);
            if (format == 1 || format == 3) {
                // Bits are rounded up to whole bytes, so 16-bit stereo needs 2 * 2 = 4 and 24-bit
                // mono needs 3. The zero test also protects the division below.
                if (blockAlign == 0 || bits == 0 || blockAlign != channels * ((bits + 7) / 8))
                    return Fail(error, "WAV block alignment does not match its channels and sample size");
                // Integer division drops an incomplete frame at the end.
                info->samples = static_cast<int64_t>(size / blockAlign);
            } else if (factFrames >= 0) {
                info->samples = factFrames;  // compressed WAV (ADPCM): the fact chunk carries the length
            } else {
                return Fail(error, "WAV format " + std::to_string(format) + " is not supported");
            }
            return true;
        }
        // A 5-byte chunk puts the next header at body + 6.
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return Fail(error, haveFmt ? "WAV has no data chunk" : "WAV has no fmt chunk");
}

// Takes channels and rate from the first page, then walks on to find the last granule position of
// the same stream, which is the length in sample frames. No audio is decoded.
bool ReadOgg(const std::vector<uint8_t>& b, AudioFileInfo* info, std::string* error) {
    const size_t n = b.size();
    size_t pos = 0;
    bool first = true;
    uint32_t serial = 0;
    int64_t granule = -1;
    while (pos + 27 <= n) {
        const uint8_t* p = b.data() + pos;
        if (std::memcmp(p, "OggS", 4) != 0) return Fail(error, "Ogg page " + std::to_string(pos) + " is damaged");
        size_t segs = p[26];
        if (pos + 27 + segs > n) break;
        size_t payload = 0;
        // The segment table holds up to 255 lengths of one byte each, and the page's payload is
        // their sum.
        for (size_t i = 0; i < segs; ++i) payload += p[27 + i];
        size_t start = pos + 27 + segs;
        if (start + payload > n) break;  // a cut-off last page: keep what we have
        uint32_t pageSerial = Le32(p + 14);
        if (first) {
            serial = pageSerial;
            const uint8_t* id = b.data() + start;
            // 16 bytes cover the furthest field read here, the four-byte rate at offset 12.
            if (payload < 16 || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0)
                return Fail(error, "Ogg stream is not Vorbis");
            info->channels = id[11];
            info->frequency = static_cast<int>(Le32(id + 12));
            if (info->channels < 1 || info->frequency < 1) return Fail(error, "Vorbis header is invalid");
            first = false;
        } else if (pageSerial == serial) {
            uint64_t g = Le64(p + 6);
            // All ones marks a page on which no packet ends, so the position from the earlier page
            // stands.
            if (g != ~0ull) granule = static_cast<int64_t>(g);
        }
        pos = start + payload;
    }
    // Still set when not even one complete page could be read.
    if (first) return Fail(error, "Ogg file has no pages");
    if (granule < 0) return Fail(error, "Ogg file has no audio pages");
    info->samples = granule;
    return true;
}

}  // namespace

bool ReadAudioFileInfo(const std::vector<uint8_t>& bytes, AudioFileInfo* info, std::string* error) {
    // Parsed into a local, because the readers may fill some fields before they fail; the caller's
    // info changes only on success.
    AudioFileInfo out;
    bool ok = false;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        ok = ReadWav(bytes, &out, error);
    else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        ok = ReadOgg(bytes, &out, error);
    else
        ok = Fail(error, "neither a WAV nor an Ogg file");
    if (ok) *info = out;
    return ok;
}

AudioClip::~AudioClip() = default;

double AudioClip::lengthSeconds() const {
    return info_.frequency > 0 ? static_cast<double>(info_.samples) / info_.frequency : 0.0;
}

// Multiplies before dividing, so a length that is a whole number of ticks does not pick up a
// rounding error from a fraction of a second.
double AudioClip::lengthTicks() const {
    return info_.frequency > 0 ? static_cast<double>(info_.samples) * TicksPerSecond / info_.frequency : 0.0;
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string name, std::vector<uint8_t> bytes, std::string* error) {
    AudioFileInfo info;
    std::string why;
    if (!ReadAudioFileInfo(bytes, &info, &why)) {
        // LoadFile and the asset loader cut this text after its first ": " to put their own
        // context in place of the name, so keep the separator if the wording changes.
        if (error) *error = name + ": " + why;
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->info_ = info;
    // The encoded file stays with the clip, because the SDL_mixer backend decodes it from here on
    // first play.
    clip->bytes_ = std::move(bytes);
    return clip;
}

// Reads the file directly, past the asset cache, so each call makes a new clip. The name is the
// file name without its extension: Crash.wav becomes "Crash".
std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path.string() + ": cannot open";
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    auto clip = FromBytes(path.stem().string(), std::move(bytes), &why);
    if (!clip && error) *error = path.string() + ": " + why.substr(why.find(": ") + 2);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view address, std::string* error) {
    // Registered here too, so loading works before any AudioSystem exists.
    Audio::RegisterAssetLoader();
    return Assets::Load<AudioClip>(address, error);
}

void Audio::RegisterAssetLoader() {
    // Makes repeated calls harmless, which Load relies on since it calls this each time.
    if (Assets::HasLoader(std::type_index(typeid(AudioClip)))) return;
    Assets::RegisterLoader<AudioClip>(
        {".wav", ".ogg"}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<AudioClip> {
            std::vector<uint8_t> bytes;
            if (!file.ReadBytes(bytes, error)) return nullptr;
            std::string why;
            // The clip's own name is its asset name: effects are stopped by comparing it.
            auto clip = AudioClip::FromBytes(file.name, std::move(bytes), &why);
            if (!clip && error) *error = why.substr(why.find(": ") + 2);
            return clip;
        });
}

}  // namespace Engine
