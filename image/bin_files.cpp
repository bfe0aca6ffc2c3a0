// The raw image reader and writer: the buffer's bytes from address 0, no header; an
// empty file holds no data and is refused.
#include "image/file_input.h"
#include "image/image_files.h"
#include "image/scratch_image.h"
#include "platform/atomic_file.h"

#include <cerrno>

namespace haldrix {

ReadResult detail::ApplyBinStream(std::FILE* file, CodeImage& image, std::string_view name) {
    errno = 0;
    const std::size_t got = std::fread(image.data(), 1, CodeBufferSize, file);
    if (std::ferror(file)) {
        return detail::ReadFailure(errno);
    }
    if (got == CodeBufferSize) {
        // One byte more means the file does not fit; reading no further keeps endless inputs bounded.
        if (std::fgetc(file) != EOF) {
            return {ReadStatus::TooLarge, std::string(kFileTooLarge)};
        }
        if (std::ferror(file)) {
            return detail::ReadFailure(errno);
        }
    }
    if (got == 0) {
        // Nothing to program: writing the erased image would only wipe the target.
        return {ReadStatus::NoData, NoDataMessage(name, std::nullopt, DataKind::RawImage)};
    }
    return {};
}

ReadResult ApplyBinFile(const std::string& path, CodeImage& image) {
    detail::InputFile file;
    if (ReadResult opened = file.Open(path); !opened.ok()) {
        return opened;
    }
    return detail::ApplyBinStream(file.get(), image, FileNameOf(path));
}

ReadResult ReadBinFile(const std::string& path, bool clearFirst, CodeImage& image) {
    const auto scratch = detail::NewScratchImage(clearFirst, image);
    ReadResult result = ApplyBinFile(path, *scratch);
    if (result.ok()) {
        image = *scratch;
    }
    return result;
}

Status WriteBinFile(const std::string& path, const CodeImage& image) {
    return platform::WriteFileAtomically(path, image.data(), image.size());
}

} // namespace haldrix
