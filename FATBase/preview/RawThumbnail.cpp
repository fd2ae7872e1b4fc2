// LibRaw thumbnails for the raw-photo preview.
//
// Implementation notes:
// - LibRaw makes the picture in memory (libraw_dcraw_make_mem_thumb) and we write it ourselves with
//   O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC. LibRaw's own file writer opens a predictable name beside the
//   copy and follows links there, which the plug-in, running as root, must never do.
// - A JPEG thumbnail is written as LibRaw gives it; a bitmap as a binary PPM (3 colours) or PGM (1 colour)
//   with 8-bit samples, the form LibRaw's writer uses. Other bitmaps, and one whose size does not match
//   its dimensions, count as unsupported thumbnails.
// - A thumbnail that cannot be written completely is removed again: the file was created by this call.
#include "RawThumbnail.h"

#include "RawPreview.h"
#include "SaveRun.h"

#include <libraw.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace rawpreview {

namespace {

struct LibRawCloser {
    void operator()(libraw_data_t* data) const { libraw_close(data); }
};
struct ImageReleaser {
    void operator()(libraw_processed_image_t* image) const { libraw_dcraw_clear_mem(image); }
};

} // namespace

std::string ThumbnailPath(const std::string& rawPath, const char* extension) {
    const size_t slash = rawPath.find_last_of('/');
    const size_t dot = rawPath.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const bool hasExtension = dot != std::string::npos && dot > nameStart; // ".name" has none
    return (hasExtension ? rawPath.substr(0, dot) : rawPath) + ".thumb." + extension;
}

int MakeRawThumbnail(const char* rawPath) {
    std::unique_ptr<libraw_data_t, LibRawCloser> raw(libraw_init(0));
    if (!raw) return LIBRAW_UNSUFFICIENT_MEMORY;
    if (int code = libraw_open_file(raw.get(), rawPath)) return code;
    if (int code = libraw_unpack_thumb(raw.get())) return code;
    int code = 0;
    std::unique_ptr<libraw_processed_image_t, ImageReleaser> image(
        libraw_dcraw_make_mem_thumb(raw.get(), &code));
    if (!image) return code ? code : LIBRAW_UNSUPPORTED_THUMBNAIL;

    const char* extension = nullptr;
    std::string header;
    if (image->type == LIBRAW_IMAGE_JPEG) {
        extension = "jpg";
    } else if (image->type == LIBRAW_IMAGE_BITMAP && image->bits == 8 &&
               (image->colors == 3 || image->colors == 1) &&
               uint64_t(image->width) * image->height * image->colors == image->data_size) {
        extension = image->colors == 3 ? "ppm" : "pgm";
        char text[64];
        std::snprintf(text, sizeof text, "P%d\n%u %u\n255\n", image->colors == 3 ? 6 : 5,
                      unsigned(image->width), unsigned(image->height));
        header = text;
    } else {
        return LIBRAW_UNSUPPORTED_THUMBNAIL;
    }

    const std::string target = ThumbnailPath(rawPath, extension);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    bool written =
        saving::WriteAll(fd, reinterpret_cast<const unsigned char*>(header.data()), header.size()) &&
        saving::WriteAll(fd, image->data, image->data_size);
    int error = written ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno ? errno : EIO;
    }
    if (!written) {
        ::unlink(target.c_str());
        return error;
    }
    return 0;
}

} // namespace rawpreview
