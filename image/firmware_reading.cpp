// Reading a firmware file in the format it was named with, or as ELF when its content says
// so: one open, the first bytes looked at, then the reader of that format on the same stream.
#include "image/elf_reader.h"
#include "image/file_input.h"
#include "image/image_files.h"
#include "image/scratch_image.h"

#include <cerrno>

namespace haldrix {

ReadResult detail::ApplyElfStream(std::FILE* file, CodeImage& image, std::string_view name) {
    errno = 0;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return ReadFailure(errno);
    }
    const long size = std::ftell(file);
    if (size < 0) {
        return ReadFailure(errno); // past what a long can say: no firmware file is that large
    }
    const ElfSource source{static_cast<std::uint64_t>(size),
                           [file](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
                               errno = 0;
                               if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
                                   return errno != 0 ? errno : -1;
                               }
                               if (std::fread(out, 1, n, file) != n) {
                                   // The file shrank since its size was taken, or the read failed.
                                   return std::ferror(file) && errno != 0 ? errno : -1;
                               }
                               return 0;
                           }};
    return ApplyElf(source, image, name);
}

ReadResult ApplyFirmwareFile(const std::string& path, ImageFormat format, ElfByContent elf,
                             CodeImage& image) {
    detail::InputFile file;
    if (ReadResult opened = file.Open(path); !opened.ok()) {
        return opened;
    }
    std::uint8_t magic[4] = {};
    errno = 0;
    const std::size_t got = std::fread(magic, 1, sizeof magic, file.get());
    if (std::ferror(file.get())) {
        return detail::ReadFailure(errno);
    }
    if (format != ImageFormat::Elf && StartsWithElfMagic(magic, got)) {
        if (elf == ElfByContent::Refuse) {
            return {ReadStatus::ElfFile, std::string(FileNameOf(path)) + " is an ELF file"};
        }
        format = ImageFormat::Elf;
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return detail::ReadFailure(errno);
    }
    const std::string_view name = FileNameOf(path);
    switch (format) {
    case ImageFormat::Hex:
        return detail::ApplyHexStream(file.get(), image, name);
    case ImageFormat::Elf:
        return detail::ApplyElfStream(file.get(), image, name);
    case ImageFormat::Bin:
    case ImageFormat::None:
        break;
    }
    return detail::ApplyBinStream(file.get(), image, name);
}

ReadResult ReadFirmwareFile(const std::string& path, ImageFormat format, ElfByContent elf, bool clearFirst,
                            CodeImage& image) {
    const auto scratch = detail::NewScratchImage(clearFirst, image);
    ReadResult result = ApplyFirmwareFile(path, format, elf, *scratch);
    if (result.ok()) {
        image = *scratch;
    }
    return result;
}

} // namespace haldrix
