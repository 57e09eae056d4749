// A 24-megapixel JPEG with an EXIF orientation turned into the PNG a note
// stores: the Markdown layer's conversion against the same steps done bare
// with wxImage (decode, turn upright, encode as PNG).
#include "BenchSupport.h"

#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"

#include <benchmark/benchmark.h>
#include <string>
#include <wx/ffile.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

namespace
{
// The static initializer keeps wxWidgets running until the process ends. Handlers are added only
// where none is registered yet, and wxImage takes ownership of them.
void EnsureHandlers()
{
    static wxInitializer init;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}

// 6000 x 4000 with EXIF orientation 6 (turn right), written once.
const wxString& OrientedJpeg()
{
    static wxString path;
    if (!path.empty())
        return path;
    EnsureHandlers();
    // The pixels are left uncleared, as the loop below writes each of them.
    wxImage image(6000, 4000, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < 4000; ++y)
        for (int x = 0; x < 6000; ++x, p += 3)
        {
            // The divisors keep each gradient within a byte: 5999 / 24, 3999 / 16 and 9998 / 40
            // all give 249.
            p[0] = static_cast<unsigned char>(x / 24);
            p[1] = static_cast<unsigned char>(y / 16);
            p[2] = static_cast<unsigned char>((x + y) / 40);
        }
    image.SetOption(wxIMAGE_OPTION_QUALITY, 85);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_JPEG);
    std::string jpeg(out.GetLength(), '\0');
    out.CopyTo(jpeg.data(), jpeg.size());
    // The length is passed because the segment contains zero bytes, at which a plain C string
    // would end. The literal is split before "Exif" since the E would otherwise be read as another
    // hex digit of \x22.
    const std::string exif("\xFF\xE1\x00\x22"
                           "Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0",
                           36);
    // A JPEG opens with a two-byte start marker, and the EXIF segment has to come straight after
    // it.
    jpeg = jpeg.substr(0, 2) + exif + jpeg.substr(2);
    path = BenchSupport::TempFolder() + "/oriented-24mp.jpg";
    wxFFile file(path, "wb");
    file.Write(jpeg.data(), jpeg.size());
    return path;
}

void ConvertOurs(benchmark::State& state)
{
    // Fetched before the loop, so that making the picture is not timed.
    const wxString& path = OrientedJpeg();
    for (auto _ : state)
    {
        const wxMemoryBuffer png = MarkdownImages::ConvertImageFileToPng(path);
        // The source is 6000 x 4000, so swapped sides show that the orientation was applied; a
        // picture left lying would fail here.
        if (MarkdownImages::GetPngSize(png) != wxSize(4000, 6000))
            return state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(png.GetData());
    }
}
BENCHMARK(ConvertOurs)->Name("ConvertImageFileToPng24MP/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

void ConvertBare(benchmark::State& state)
{
    const wxString& path = OrientedJpeg();
    for (auto _ : state)
    {
        // The file is read again in each iteration, because the conversion it is compared with
        // also starts from a path.
        wxFFile file(path, "rb");
        std::string bytes(static_cast<size_t>(file.Length()), '\0');
        file.Read(bytes.data(), bytes.size());
        wxMemoryInputStream in(bytes.data(), bytes.size());
        wxImage image;
        if (!image.LoadFile(in, wxBITMAP_TYPE_JPEG))
            return state.SkipWithError("decode failed");
        // True means clockwise, the turn that orientation 6 asks for. It is done by hand here,
        // without reading the EXIF data.
        image = image.Rotate90(true);
        wxMemoryOutputStream out;
        if (!image.SaveFile(out, wxBITMAP_TYPE_PNG) || image.GetSize() != wxSize(4000, 6000))
            return state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.GetLength());
    }
}
BENCHMARK(ConvertBare)
    ->Name("ConvertImageFileToPng24MP/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace
