// A stand-in client program: writes its arguments and working directory to the file
// named by the environment variable RECORDARGS_OUTPUT, one per line, working directory
// first. The file appears whole (written beside it, then renamed).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *out = std::getenv("RECORDARGS_OUTPUT");
    if (!out)
        return 2;
    const std::string tmp = std::string(out) + ".part";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return 3;
    char cwd[4096];
    std::fprintf(f, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename(tmp.c_str(), out) == 0 ? 0 : 4;
}
