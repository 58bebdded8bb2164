// A second program that holds a file the way programs using the database engine do:
//   engine_file_holder open FILE   keeps it open for reading
//   engine_file_holder map FILE    maps it as a loaded library is mapped, descriptor closed
//   engine_file_holder lock FILE   keeps a shared record lock on it
// It prints "ready" once it holds the file and waits until it is killed.

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const int fd = ::open(argv[2], O_RDONLY);
    if (fd < 0)
        return 1;
    if (std::strcmp(argv[1], "map") == 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED)
            return 1;
        ::close(fd);
    } else if (std::strcmp(argv[1], "lock") == 0) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &lock) != 0)
            return 1;
    } else if (std::strcmp(argv[1], "open") != 0) {
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
