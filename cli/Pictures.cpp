/*
 * Opens the pictures that the commands read and chooses the format of the output. conversionNotes
 * uses the PNG reader's colour type and bit depth to describe what writing the picture in the
 * output format changes.
 */
#include "Pictures.h"

#include "Language.h"
#include "PictureOut.h"
#include "PngFile.h"

namespace mirovant::cli {

AnyPicture openNamedPicture(const std::string& name, std::FILE* in, bool pixels) {
    return inRole(FileRole::Picture, [&] {
        return isStandardStream(name) ? AnyPicture::fromStream(fileno(in), pixels)
                                      : AnyPicture(name);
    });
}

PictureFormat outputFormat(const Options& options, PictureFormat input) {
    if (options.format) return *options.format;
    // Standard output has no name to go by, so it keeps the input's format.
    if (isStandardStream(options.output)) return input;
    return formatForName(options.output);
}

const char* formatName(PictureFormat format) {
    return format == PictureFormat::Png ? "PNG" : "BMP";
}

namespace {

// By the colour type's code in the file (PngColor's values).
const char* colourName(PngColor color) {
    static constexpr const char* kNames[] = {
        N_("grey"), "", N_("RGB"), N_("palette"), N_("grey with alpha"), "", N_("RGBA")};
    // PNG colour types 1 and 5 do not exist, and any code past 6 falls outside the table; both
    // give an empty name.
    const auto code = static_cast<std::size_t>(color);
    return code < std::size(kNames) ? kNames[code] : "";
}

} // namespace

std::vector<std::string> conversionNotes(const AnyPicture& picture, PictureFormat output) {
    const PngReader* png = picture.png();
    if (png == nullptr) return {};
    std::vector<std::string> notes;
    // A palette or grey picture keeps its colour type when every colour still fits it.
    const PngColor written =
        picture.pngWritten().value_or(png->alpha() ? PngColor::Rgba : PngColor::Rgb);
    // A change of colour type counts unless the reader kept the samples as they are. A colour type
    // that stays the same counts only at 16 bits, which become 8: a 16-bit RGB picture written as
    // RGB gives a note.
    const bool changed = written != png->color() ? !png->keptAsIs() : png->bitDepth() == 16;
    if (output == PictureFormat::Png && changed)
        notes.push_back(tr("the %s-bit %s picture is written as 8-bit %s",
                           {std::to_string(png->bitDepth()), tr(colourName(png->color())),
                            tr(colourName(written))}));
    if (output == PictureFormat::Bmp && png->alpha())
        notes.push_back(tr("a BMP file has no transparency: the alpha channel is left out"));
    if (output == PictureFormat::Bmp && png->bitDepth() == 16)
        notes.push_back(tr("the 16-bit samples are written as 8 bits"));
    return notes;
}

} // namespace mirovant::cli
