// Command-line driver of the exact n-ary Boolean, for timing against other mesh Booleans:
//
//   carvex_bool_bench OP OUT IN1 IN2 [IN3 ...]
//
// OP: union, intersection, difference (IN1 minus the others) or symmetric difference
// ("symmetric_difference" too). Inputs and OUT are OFF or OBJ, chosen by extension. Prints
// one line "phases load=S op=S write=S".
#include <chrono>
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

bool ends_with(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// Polygons are split into fans of triangles.
void add_polygon(const std::vector<int>& poly, std::vector<int>& tris) {
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        tris.push_back(poly[0]);
        tris.push_back(poly[i]);
        tris.push_back(poly[i + 1]);
    }
}

// Next token of an OFF file, skipping comments.
bool off_token(std::istream& in, std::string& tok) {
    while (in >> tok) {
        if (tok[0] != '#') return true;
        std::getline(in, tok);
    }
    return false;
}

void read_off(std::istream& in, std::vector<double>& pts, std::vector<int>& tris) {
    std::string tok;
    if (!off_token(in, tok) || tok.find("OFF") == std::string::npos)
        throw std::runtime_error("not an OFF file");
    std::string a, b, c;
    if (!off_token(in, a) || !off_token(in, b) || !off_token(in, c))
        throw std::runtime_error("OFF header is cut short");
    const long nv = std::stol(a), nf = std::stol(b);
    pts.resize(static_cast<size_t>(nv) * 3);
    for (double& x : pts) {
        if (!off_token(in, tok)) throw std::runtime_error("OFF vertices are cut short");
        x = std::strtod(tok.c_str(), nullptr);
    }
    std::vector<int> poly;
    for (long f = 0; f < nf; ++f) {
        if (!off_token(in, tok)) throw std::runtime_error("OFF faces are cut short");
        const int n = std::stoi(tok);
        poly.resize(static_cast<size_t>(n));
        for (int& v : poly) {
            if (!off_token(in, tok)) throw std::runtime_error("OFF faces are cut short");
            v = std::stoi(tok);
        }
        std::string rest;
        std::getline(in, rest);  // colours, if any
        add_polygon(poly, tris);
    }
}

void read_obj(std::istream& in, std::vector<double>& pts, std::vector<int>& tris) {
    std::string line;
    std::vector<int> poly;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "v") {
            double x, y, z;
            ls >> x >> y >> z;
            pts.insert(pts.end(), {x, y, z});
        } else if (key == "f") {
            poly.clear();
            std::string ref;
            while (ls >> ref) {
                int v = std::stoi(ref.substr(0, ref.find('/')));
                poly.push_back(v > 0 ? v - 1 : static_cast<int>(pts.size() / 3) + v);
            }
            add_polygon(poly, tris);
        }
    }
}

void read_mesh(const std::string& path, ex::VertexMatrix& V, ex::FaceMatrix& F) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<double> pts;
    std::vector<int> tris;
    if (ends_with(path, ".obj"))
        read_obj(in, pts, tris);
    else
        read_off(in, pts, tris);
    V = Eigen::Map<ex::VertexMatrix>(pts.data(), static_cast<Eigen::Index>(pts.size() / 3), 3);
    F = Eigen::Map<ex::FaceMatrix>(tris.data(), static_cast<Eigen::Index>(tris.size() / 3), 3);
}

void write_mesh(const std::string& path, const ex::VertexMatrix& V, const ex::FaceMatrix& F) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    const bool obj = ends_with(path, ".obj");
    if (!obj) std::fprintf(out, "OFF\n%ld %ld 0\n", static_cast<long>(V.rows()), static_cast<long>(F.rows()));
    for (Eigen::Index i = 0; i < V.rows(); ++i)
        std::fprintf(out, obj ? "v %.17g %.17g %.17g\n" : "%.17g %.17g %.17g\n", V(i, 0), V(i, 1), V(i, 2));
    for (Eigen::Index i = 0; i < F.rows(); ++i) {
        if (obj)
            std::fprintf(out, "f %d %d %d\n", F(i, 0) + 1, F(i, 1) + 1, F(i, 2) + 1);
        else
            std::fprintf(out, "3 %d %d %d\n", F(i, 0), F(i, 1), F(i, 2));
    }
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: " << argv[0] << " OP OUT IN1 IN2 [IN3 ...]\n"
                  << "  OP: union | intersection | difference | symmetric difference\n";
        return 2;
    }
    ex::BooleanType type;
    if (!ex::string_to_boolean_type(argv[1], type)) {
        std::cerr << "unknown operation: " << argv[1] << "\n";
        return 2;
    }
    try {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<ex::VertexMatrix> V(static_cast<size_t>(argc - 3));
        std::vector<ex::FaceMatrix> F(V.size());
        for (int i = 3; i < argc; ++i) read_mesh(argv[i], V[static_cast<size_t>(i - 3)], F[static_cast<size_t>(i - 3)]);
        const double load = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        ex::VertexMatrix VC;
        ex::FaceMatrix FC;
        ex::BirthVector J;
        ex::mesh_boolean(V, F, type, VC, FC, J);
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
