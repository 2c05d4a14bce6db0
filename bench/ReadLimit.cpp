// SPDX-License-Identifier: GPL-3.0-or-later
// Reads exactly the byte ranges a list names, one file after the other, and prints the time
// the reads took: the read part of the lower bound bench/peers.sh gives for a duplicate finder.
// The list (made by bench/limit.py) holds per file its path, an offset and a length, each
// followed by a NUL byte.
// usage: twinfold-read-limit LIST
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        if (end == std::string::npos)
            break;
        fields.emplace_back(all, at, end - at);
        at = end + 1;
    }
    std::vector<char> buf(1 << 20);
    long long bytes = 0, files = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i + 2 < fields.size(); i += 3) {
        const int fd = ::open(fields[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(fields[i].c_str());
            return 1;
        }
        long long off = std::atoll(fields[i + 1].c_str());
        long long left = std::atoll(fields[i + 2].c_str());
        while (left > 0) {
            const ssize_t n = ::pread(fd, buf.data(), size_t(std::min<long long>(left, buf.size())), off);
            if (n <= 0)
                break;
            bytes += n;
            off += n;
            left -= n;
        }
        ::close(fd);
        ++files;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %lld %lld\n", s, files, bytes);
    return 0;
}
