/*
 * Runs command-line PDF tools through the shell and turns their text or bytes into values that
 * tests can compare. The PDF queries build a command with ShellQuote, hand it to RunTool and parse
 * the captured output only after checking the exit status. A failed tool therefore shows up as an
 * empty result, false or {-1, -1}, not as an exception. No state is kept between calls.
 */
#include "support/PdfTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

#include "support/TempHome.h"

namespace qv::test {

// Returns -1 when the pipe can't be opened, leaving *out untouched, or when the shell ends by a
// signal.
int RunTool(const std::string& command, std::string* out)
{
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[65536];
    size_t n;
    // Reads to end of file before pclose, since closing early could stop a tool that is still
    // writing with SIGPIPE.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = ::pclose(p);
    if (out)
        *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::filesystem::path& p)
{
    std::string s = "'";
    // A quote can't be escaped inside single quotes, so each one closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    for (char c : p.string())
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

bool QpdfCheckClean(const std::filesystem::path& pdf, std::string* report)
{
    std::string out;
    int rc = RunTool("qpdf --check " + ShellQuote(pdf) + " 2>&1", &out);
    if (report)
        *report = out;
    return rc == 0 && out.find("No syntax or stream encoding errors found") != std::string::npos;
}

std::map<std::string, std::string> PdfInfo(const std::filesystem::path& pdf)
{
    std::string out;
    std::map<std::string, std::string> info;
    if (RunTool("pdfinfo " + ShellQuote(pdf) + " 2>/dev/null", &out) != 0)
        return info;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Splits at the first colon only, so a time such as 10:20 in the value stays whole.
        size_t v = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
    }
    return info;
}

std::vector<std::array<double, 4>> MediaBoxes(const std::filesystem::path& pdf)
{
    std::string out;
    std::vector<std::array<double, 4>> boxes;
    if (RunTool("pdfinfo -box -f 1 -l 100000 " + ShellQuote(pdf) + " 2>/dev/null", &out) != 0)
        return boxes;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("MediaBox:");
        if (line.rfind("Page", 0) != 0 || at == std::string::npos)
            continue;
        std::array<double, 4> b{};
        // Skips the 9 characters of "MediaBox:", so "Page 1 MediaBox: 0 0 612 792" gives {0, 0,
        // 612, 792}.
        std::istringstream nums(line.substr(at + 9));
        nums >> b[0] >> b[1] >> b[2] >> b[3];
        boxes.push_back(b);
    }
    return boxes;
}

std::vector<PdfImage> PdfImages(const std::filesystem::path& pdf)
{
    std::string out;
    std::vector<PdfImage> images;
    if (RunTool("pdfimages -list " + ShellQuote(pdf) + " 2>/dev/null", &out) != 0)
        return images;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line); // heading
    std::getline(in, line); // rule
    while (std::getline(in, line)) {
        std::istringstream f(line);
        PdfImage im;
        std::string num, type, comp;
        f >> im.page >> num >> type >> im.width >> im.height >> im.color >> comp >> im.bpc >> im.enc;
        // A row too short or with a non-number in a numeric column fails the stream and is
        // skipped.
        if (f)
            images.push_back(im);
    }
    return images;
}

std::string PdfPageJpeg(const std::filesystem::path& pdf, int page)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvpdfimg.XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
    if (!mkdtemp(tmpl.data()))
        return {};
    std::filesystem::path dir = tmpl;
    std::string p = std::to_string(page);
    std::string bytes;
    if (RunTool("pdfimages -j -f " + p + " -l " + p + " " + ShellQuote(pdf) + " " + ShellQuote(dir / "img") +
                " 2>/dev/null") == 0)
        bytes = ReadFile(dir / "img-000.jpg");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return bytes;
}

std::array<double, 2> ColouredCentre(const std::filesystem::path& pdf, int page)
{
    const std::string p = std::to_string(page);
    std::string ppm;
    if (RunTool("pdftoppm -r 24 -f " + p + " -l " + p + " " + ShellQuote(pdf) + " 2>/dev/null", &ppm) != 0)
        return {-1, -1};
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Takes the single whitespace byte that ends the header; pixel data starts right after it.
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255)
        return {-1, -1};
    const size_t start = size_t(in.tellg());
    if (ppm.size() < start + size_t(width) * size_t(height) * 3)
        return {-1, -1};
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* px = reinterpret_cast<const unsigned char*>(ppm.data() + start + (size_t(y) * width + x) * 3);
            const int hi = std::max({px[0], px[1], px[2]}), lo = std::min({px[0], px[1], px[2]});
            // Grey pixels have a spread of 0; (200, 150, 130) has 70 and counts.
            if (hi - lo > 60) {
                // Adding 0.5 measures from the pixel's middle: a lone pixel at x = 0 in a width of
                // 2 gives 0.25.
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    if (n == 0)
        return {-1, -1};
    return {sx / n / width, sy / n / height};
}

} // namespace qv::test
