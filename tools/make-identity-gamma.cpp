// Build-time tool: writes an identity gamma table to the path given, in the one-curve form
// of a ".gmm" resource (256 bytes, entry i holds i, used for every channel). Shipped where
// we have no tuned table, so a page passes through the table unchanged. Written beside the
// path first, then renamed into place.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-identity-gamma <output.gmm>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::filesystem::path tmp = out.string() + ".tmp";
    char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = char(i);
    bool written;
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        written = bool(file.write(table, sizeof table));
        file.close();
        written = written && !file.fail();
    }
    std::error_code ec;
    if (written)
        std::filesystem::rename(tmp, out, ec);
    if (!written || ec) {
        std::filesystem::remove(tmp, ec);
        std::fprintf(stderr, "make-identity-gamma: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
