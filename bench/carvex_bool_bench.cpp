// Command-line driver of the exact n-ary Boolean, for timing against other mesh Booleans:
//
//   carvex_bool_bench OP OUT IN1 IN2 [IN3 ...]
//
// OP: union, intersection, difference (IN1 minus the others) or symmetric difference
// ("symmetric_difference" and "xor", "intersect", "minus" too). Malformed input files are
// refused with their name and line. What the library reports on its own (an operand taken
// reversed, what rounding the result lost) goes to standard error. Inputs and OUT are OFF or OBJ, chosen by extension. Prints
// one line "phases load=S op=S write=S".
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "carvex/nary_boolean.h"

namespace {

namespace ex = carvexsketchup::exact;

// Only `s` is lower-cased, so `tail` must be given in lower case: "PART.OBJ" ends with ".obj", but
// a tail of ".OBJ" would never match.
bool ends_with(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which plain char can give for non-ASCII path bytes.
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// Meshes larger than this are refused before anything is allocated for them.
const long kMaxCount = 100000000;

// Reads a file line by line and hands out whitespace-separated words with the line they came
// from; '#' starts a comment to the end of the line.
class WordReader {
public:
    // Keeps a reference to the stream, which must therefore outlive the reader; the path is copied
    // and serves the error messages.
    WordReader(std::istream& in, const std::string& path) : in_(in), path_(path) {}

    // Lines are fetched only when the current one has no words left, so blank and comment-only
    // lines just take another turn of the loop. False means the input has ended.
    bool next(std::string& word) {
        while (!(line_in_ >> word)) {
            std::string line;
            if (!std::getline(in_, line)) return false;
            ++line_;
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            // Running out of words leaves the end and fail flags set, and str() does not reset
            // them; without clear() every later extraction would fail.
            line_in_.clear();
            line_in_.str(line);
        }
        return true;
    }
    // The rest of the current line is skipped (colours after a face, say).
    void skip_line() { line_in_.setstate(std::ios::eofbit); }

    // Reports the line read last. When a record turns out too short, next() has already moved on
    // to the following line, which is why those messages speak of "the line before".
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(path_ + ":" + std::to_string(line_) + ": " + what);
    }
    const std::string& path() const { return path_; }
    long line() const { return line_; }

private:
    std::istream& in_;
    std::string path_;
    // Starts empty, so the first next() goes straight to fetching a line.
    std::istringstream line_in_;
    // Counts from 1 once a line has been read; 0 means none has.
    long line_ = 0;
};

// The whole word must be consumed, so "1.5x" is refused. strtod also accepts "nan" and "inf" and
// turns an overflow such as 1e999 into infinity; the finiteness test rejects all of these.
double parse_number(const std::string& word, const WordReader& r, const char* what) {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(x))
        r.fail(std::string(what) + " is not a finite number: '" + word + "'");
    return x;
}

// Accepts 0 to `limit` inclusive. "3.5" is refused because strtol stops at the point, and ERANGE
// catches numbers too big for long, which strtol would otherwise clamp silently.
long parse_count(const std::string& word, const WordReader& r, const char* what, long limit) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno == ERANGE)
        r.fail(std::string(what) + " is not a whole number: '" + word + "'");
    if (n < 0 || n > limit)
        r.fail(std::string(what) + " " + word + " is outside 0.." + std::to_string(limit));
    return n;
}

// Polygons are split into fans of triangles.
void add_polygon(const std::vector<int>& poly, std::vector<int>& tris) {
    // Every triangle shares corner 0 and keeps the polygon's winding: five corners give (0,1,2),
    // (0,2,3), (0,3,4), so n corners give n - 2 triangles. Writing i + 1 < size() avoids the
    // unsigned wrap that size() - 1 would have on an empty list.
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        tris.push_back(poly[0]);
        tris.push_back(poly[i]);
        tris.push_back(poly[i + 1]);
    }
}

// `bytes` is the size of the whole file, used to test the header's counts before memory is
// reserved for them. Vertices are sized up front, triangles are appended.
void read_off(WordReader& r, long bytes, std::vector<double>& pts, std::vector<int>& tris) {
    std::string word;
    if (!r.next(word) || word != "OFF") r.fail("not an OFF file (the first word must be OFF)");
    std::string a, b, c;
    if (!r.next(a) || !r.next(b) || !r.next(c)) r.fail("the OFF header is cut short");
    // The cap also keeps the size estimate below in range: at most 600 million plus 800 million,
    // or 1.4 billion, which fits even a 32-bit long.
    const long nv = parse_count(a, r, "the vertex count", kMaxCount);
    const long nf = parse_count(b, r, "the face count", kMaxCount);
    // Checked for being a whole number only; the value is not used.
    parse_count(c, r, "the edge count", LONG_MAX);
    // Every vertex takes at least six bytes ("0 0 0\n") and every face eight ("3 0 1 2\n").
    if (nv * 6 + nf * 8 > bytes)
        r.fail("the counts (" + a + " vertices, " + b + " faces) are more than the file holds");
    pts.resize(static_cast<size_t>(nv) * 3);
    // One vertex and one face a line.
    for (long v = 0; v < nv; ++v) {
        long line = 0;
        for (int k = 0; k < 3; ++k) {
            if (!r.next(word)) r.fail("the file ends inside vertex " + std::to_string(v));
            // Taken after the first word arrives, so blank lines before a vertex do no harm, while
            // its other two coordinates must share that line.
            if (k == 0) line = r.line();
            if (r.line() != line) r.fail("the line before has fewer than three coordinates");
            pts[static_cast<size_t>(v * 3 + k)] = parse_number(word, r, "a coordinate");
        }
        // Drops anything after the third coordinate, so extra columns are not taken for the next
        // vertex.
        r.skip_line();
    }
    std::vector<int> poly;
    for (long f = 0; f < nf; ++f) {
        if (!r.next(word)) r.fail("the file ends before face " + std::to_string(f));
        // A face may not announce more corners than there are vertices, which also bounds the
        // resize below.
        const long n = parse_count(word, r, "the corner count of a face", nv);
        if (n < 3) r.fail("face " + std::to_string(f) + " has fewer than three corners");
        poly.resize(static_cast<size_t>(n));
        const long line = r.line();
        for (int& v : poly) {
            if (!r.next(word)) r.fail("the file ends inside face " + std::to_string(f));
            if (r.line() != line) r.fail("the line before has fewer corners than it announces");
            if (nv == 0) r.fail("face " + std::to_string(f) + " refers to a vertex, but there are none");
            // Indices count from 0, so with 8 vertices the largest accepted is 7.
            v = static_cast<int>(parse_count(word, r, "a vertex index", nv - 1));
        }
        r.skip_line();  // colours, if any
        add_polygon(poly, tris);
    }
}

// Handles only "v" and "f" lines; other keys, blank lines and comments are passed over. Results
// are appended to `pts` and `tris`.
void read_obj(std::istream& in, const std::string& path, std::vector<double>& pts, std::vector<int>& tris) {
    std::string line;
    std::vector<int> poly;
    long number = 0;
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(path + ":" + std::to_string(number) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "v") {
            double x[3];
            for (double& c : x) {
                std::string word;
                if (!(ls >> word)) fail("a vertex needs three coordinates");
                char* end = nullptr;
                c = std::strtod(word.c_str(), &end);
                if (*end != '\0' || !std::isfinite(c)) fail("a coordinate is not a finite number: '" + word + "'");
            }
            // Tested before the insert, so the vertex count stays within kMaxCount and the
            // narrowing to int further down loses nothing.
            if (pts.size() / 3 >= static_cast<size_t>(kMaxCount)) fail("too many vertices");
            pts.insert(pts.end(), {x[0], x[1], x[2]});
        } else if (key == "f") {
            poly.clear();
            std::string ref;
            // Counts the vertices read so far, so a face can refer only to vertices above it, and
            // negative references are relative to this point.
            const long nv = static_cast<long>(pts.size() / 3);
            while (ls >> ref) {
                // Keeps the vertex part of "5/2/7", which is "5". Without a slash, find gives npos
                // and substr returns the whole word.
                const std::string head = ref.substr(0, ref.find('/'));
                char* end = nullptr;
                errno = 0;
                const long v = std::strtol(head.c_str(), &end, 10);
                if (head.empty() || *end != '\0' || errno == ERANGE) fail("a face corner is not a vertex number: '" + ref + "'");
                if (v == 0 || v > nv || v < -nv) fail("a face corner refers to vertex " + head + ", which does not exist");
                // Positive numbers count from 1, negative ones back from the latest vertex: with
                // nv = 8, 5 becomes 4, -1 becomes 7 and -8 becomes 0.
                poly.push_back(static_cast<int>(v > 0 ? v - 1 : nv + v));
            }
            if (poly.size() < 3) fail("a face has fewer than three corners");
            if (tris.size() / 3 >= static_cast<size_t>(kMaxCount)) fail("too many faces");
            add_polygon(poly, tris);
        }
    }
}

void read_mesh(const std::string& path, ex::VertexMatrix& V, ex::FaceMatrix& F) {
    // Binary mode keeps the position found at the end equal to the size in bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    in.seekg(0, std::ios::end);
    const long bytes = static_cast<long>(in.tellg());
    in.seekg(0);
    std::vector<double> pts;
    std::vector<int> tris;
    // Any extension other than .obj is read as OFF.
    if (ends_with(path, ".obj")) {
        read_obj(in, path, pts, tris);
    } else {
        WordReader r(in, path);
        read_off(r, bytes, pts, tris);
    }
    // The Map views the flat x, y, z triples in the matrix type's own storage order, so this
    // depends on that type being row-major. The assignment copies, so `pts` may go out of scope
    // afterwards.
    V = Eigen::Map<ex::VertexMatrix>(pts.data(), static_cast<Eigen::Index>(pts.size() / 3), 3);
    F = Eigen::Map<ex::FaceMatrix>(tris.data(), static_cast<Eigen::Index>(tris.size() / 3), 3);
}

void write_mesh(const std::string& path, const ex::VertexMatrix& V, const ex::FaceMatrix& F) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    const bool obj = ends_with(path, ".obj");
    if (!obj) std::fprintf(out, "OFF\n%ld %ld 0\n", static_cast<long>(V.rows()), static_cast<long>(F.rows()));
    // 17 significant digits are enough for a double to be read back with exactly the same value.
    for (Eigen::Index i = 0; i < V.rows(); ++i)
        std::fprintf(out, obj ? "v %.17g %.17g %.17g\n" : "%.17g %.17g %.17g\n", V(i, 0), V(i, 1), V(i, 2));
    for (Eigen::Index i = 0; i < F.rows(); ++i) {
        // OBJ numbers vertices from 1, OFF from 0.
        if (obj)
            std::fprintf(out, "f %d %d %d\n", F(i, 0) + 1, F(i, 1) + 1, F(i, 2) + 1);
        else
            std::fprintf(out, "3 %d %d %d\n", F(i, 0), F(i, 1), F(i, 2));
    }
    // fclose flushes what is still buffered, so a full disk may show up only here.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

// The steady clock is unaffected by changes to the system time.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Program name, operation, output and two inputs make five. Bad usage and unknown operations
    // exit with 2, failures while reading, computing or writing with 1.
    if (argc < 5) {
        std::cerr << "usage: " << argv[0] << " OP OUT IN1 IN2 [IN3 ...]\n"
                  << "  OP: union | intersection | difference | symmetric difference\n";
        return 2;
    }
    // The library knows the four names; this command also takes a few spellings of its own.
    std::string op = argv[1];
    for (char& c : op) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (op == "symmetric_difference" || op == "xor") op = "symmetric difference";
    if (op == "intersect") op = "intersection";
    if (op == "minus") op = "difference";
    ex::BooleanType type;
    if (!ex::string_to_boolean_type(op, type)) {
        std::cerr << "unknown operation: " << argv[1] << "\n";
        return 2;
    }
    try {
        auto t0 = std::chrono::steady_clock::now();
        // Operands start at argv[3], so argv[3] fills V[0] and F[0]; for a difference, that first
        // one is the mesh the others are taken from.
        std::vector<ex::VertexMatrix> V(static_cast<size_t>(argc - 3));
        std::vector<ex::FaceMatrix> F(V.size());
        for (int i = 3; i < argc; ++i) read_mesh(argv[i], V[static_cast<size_t>(i - 3)], F[static_cast<size_t>(i - 3)]);
        const double load = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        ex::VertexMatrix VC;
        ex::FaceMatrix FC;
        ex::BirthVector J;
        std::vector<ex::Notice> notices;
        ex::mesh_boolean(V, F, type, VC, FC, J, &notices);
        for (const ex::Notice& n : notices) {
            // A negative operand means the notice belongs to no single input, so no file name is
            // put before it.
            if (n.operand >= 0) std::cerr << argv[3 + n.operand] << ": ";
            std::cerr << n.text << "\n";
        }
        const double op = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        write_mesh(argv[2], VC, FC);
        const double write = seconds_since(t0);
        std::printf("phases load=%.6f op=%.6f write=%.6f\n", load, op, write);
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
