/*
 * Gives a test its own path under /tmp, whole-file binary writes and reads on it, and removal when
 * the object goes out of scope; constructing it creates nothing on disk.
 */
#pragma once
// A file in the temporary folder, removed when the test ends.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace citest {

class TempFile {
public:
    explicit TempFile(const std::string& tag) {
        // The process id separates test programs running at once and the counter separates objects
        // within one process, so equal tags still give different paths.
        static int counter = 0;
        m_path = "/tmp/carvex_ci_" + tag + "_" + std::to_string(::getpid()) + "_" +
                 std::to_string(counter++);
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return m_path; }

    void write(const std::vector<unsigned char>& bytes) const {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::vector<unsigned char> read() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

}  // namespace citest
