// What the PDF tools of the system (qpdf, pdfinfo, pdfimages) say about a produced file,
// so tests check files the way another reader sees them.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// Runs a shell command; *out (may be null) gets its standard output. The exit status.
int RunTool(const std::string& command, std::string* out = nullptr);
// A path quoted for the shell.
std::string ShellQuote(const std::filesystem::path& p);

// qpdf --check: true when the file has neither errors nor warnings.
bool QpdfCheckClean(const std::filesystem::path& pdf, std::string* report = nullptr);
// pdfinfo's "Key: value" lines.
std::map<std::string, std::string> PdfInfo(const std::filesystem::path& pdf);
// Each page's MediaBox (x0 y0 x1 y1) as pdfinfo -box reports it.
std::vector<std::array<double, 4>> MediaBoxes(const std::filesystem::path& pdf);

struct PdfImage {
    int page = 0;
    int width = 0;
    int height = 0;
    std::string color; // gray, rgb, cmyk
    int bpc = 0;
    std::string enc; // jpeg, image, ...
};
// pdfimages -list.
std::vector<PdfImage> PdfImages(const std::filesystem::path& pdf);
// The stored bytes of the JPEG image of page (pdfimages -j); empty when there is none.
std::string PdfPageJpeg(const std::filesystem::path& pdf, int page);

// Where the strongly coloured pixels of a page lie as a reader shows the page (pdftoppm at a
// low resolution): their centre as fractions {x, y} of the page's width and height;
// {-1, -1} when the page has none or cannot be drawn.
std::array<double, 2> ColouredCentre(const std::filesystem::path& pdf, int page);

} // namespace qv::test
