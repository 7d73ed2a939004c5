/*
 * Makes a repeatable test signal, encodes 16-bit samples as an Ogg Vorbis image in memory and
 * decodes such an image back to bytes. encodeOgg drives libvorbis in its required order: headers,
 * then blocks of samples, then an empty write that ends the stream. decodeOgg runs vorbisfile over
 * a memory reader through callbacks. The functions share no state, so each call stands alone.
 */
#include "tools/soundgen/soundgen.h"

#include <vorbis/vorbisenc.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace SoundGen {

std::vector<int16_t> signal(size_t frames, int channels, int rate, uint32_t seed) {
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    // An odd value from the seed starts a generator that relies on 32-bit wraparound, so the same
    // arguments give the same samples.
    uint32_t noise = seed * 2654435761u + 1;
    double phase[2] = {0, 0};
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double freq = 220.0 * (c + 1) + 180.0 * std::sin(t * 0.7 + c);
            // Adds up the phase step by step rather than computing it from t, so the sweeping
            // pitch makes no jumps. Channels beyond the second share the two phases.
            phase[c & 1] += 2.0 * M_PI * freq / rate;
            noise = noise * 1664525u + 1013904223u;
            double v =
                0.5 * std::sin(phase[c & 1]) + 0.02 * (static_cast<int>(noise >> 16) - 32768) / 32768.0;
            // The tone reaches 0.5 and the noise 0.02, so the sample stays near half scale and the
            // cast cannot overflow.
            out[i * channels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
        }
    }
    return out;
}

std::vector<unsigned char> encodeOgg(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality) {
    std::vector<unsigned char> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // An unsupported mix of channels, rate and quality fails here, when only `vi` needs clearing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number keeps the output the same from run to run.
    ogg_stream_init(&os, 12345);

    auto append = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    // The three headers must come first and in this order. The flush after them closes their page,
    // because Vorbis audio has to begin on a fresh one.
    ogg_stream_packetin(&os, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) append(page);

    const size_t frames = samples.size() / static_cast<size_t>(channels);
    const size_t step = 4096;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // Up to 4096 frames a round: 10000 frames go in as 4096, 4096 and 1808, and the fourth
        // round has n = 0.
        size_t n = frames - done < step ? frames - done : step;
        if (n == 0) {
            // Writing zero frames tells the encoder that the input is over, so it can mark the
            // last packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    append(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Pushes out a last page that is not full, then ends the loop whether or not a page
        // carried the end mark.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) {
                append(page);
                if (ogg_page_eos(&page)) eos = true;
            }
            eos = true;
        }
    }
    // Frees in the reverse order of setup; the info goes last because the other states refer to
    // it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

namespace {

struct Reader {
    const std::vector<unsigned char>* image;
    size_t position;
};

size_t readFn(void* dst, size_t size, size_t count, void* src) {
    Reader* r = static_cast<Reader*>(src);
    size_t n = size * count;
    // Cannot wrap: reads stop at the end and seekFn refuses places outside the image, so the
    // position never passes its size.
    size_t left = r->image->size() - r->position;
    if (n > left) n = left;
    std::memcpy(dst, r->image->data() + r->position, n);
    r->position += n;
    return n;
}

int seekFn(void* src, ogg_int64_t offset, int whence) {
    Reader* r = static_cast<Reader*>(src);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->position)
                                            : static_cast<ogg_int64_t>(r->image->size());
    ogg_int64_t p = base + offset;
    if (p < 0 || p > static_cast<ogg_int64_t>(r->image->size())) return -1;
    r->position = static_cast<size_t>(p);
    return 0;
}

long tellFn(void* src) {
    return static_cast<long>(static_cast<Reader*>(src)->position);
}

}  // namespace

bool decodeOgg(const std::vector<unsigned char>& image, std::vector<unsigned char>& pcm, int* channels,
               int* rate) {
    Reader reader{&image, 0};
    OggVorbis_File vf;
    // No close callback, since the image belongs to the caller.
    ov_callbacks callbacks = {readFn, seekFn, nullptr, tellFn};
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) < 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    if (channels) *channels = info->channels;
    if (rate) *rate = static_cast<int>(info->rate);
    pcm.clear();
    char buffer[65536];
    for (;;) {
        int bitstream = 0;
        long r = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &bitstream);
        // Zero is the end and a negative value an error; both stop the loop and keep what was
        // decoded so far.
        if (r <= 0) break;
        pcm.insert(pcm.end(), buffer, buffer + r);
    }
    ov_clear(&vf);
    return true;
}

}  // namespace SoundGen
