// The exact constructions of the Boolean's own points, against the rationals they stand for.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "../../extension/exact/core.h"

namespace ex = carvexsketchup::exact::detail;

namespace {

// The crossing of edge ab with the plane through p0, p1, p2, from the rationals themselves.
ex::E3 crossing_by_rationals(const ex::D3& a, const ex::D3& b, const ex::D3& p0, const ex::D3& p1, const ex::D3& p2) {
    ex::ET n[3];
    for (int k = 0; k < 3; ++k) n[k] = ex::normal_component<ex::ET>(p0, p1, p2, k);
    ex::ET da = 0, db = 0;
    for (int k = 0; k < 3; ++k) {
        da += n[k] * (ex::ET(a[static_cast<size_t>(k)]) - ex::ET(p0[static_cast<size_t>(k)]));
        db += n[k] * (ex::ET(b[static_cast<size_t>(k)]) - ex::ET(p0[static_cast<size_t>(k)]));
    }
    const ex::ET t = da / (da - db);
    ex::E3 x;
    for (size_t k = 0; k < 3; ++k) x[k] = ex::ET(a[k]) + t * (ex::ET(b[k]) - ex::ET(a[k]));
    return x;
}

}  // namespace

// An edge crossing made from its integers alone has the nearest doubles and exact coordinates
// of the reduced rational, whichever way the edge runs through the plane, at any scale (tiny
// values below the normal doubles and huge ones included), on coordinate planes and where the
// crossing is a double itself.
TEST(Constructions, EdgeCrossingRoundedFromItsIntegersAsTheRational) {
    struct Scale {
        const char* name;
        double s;
    };
    const Scale scales[] = {{"unit", 1.0}, {"small", 1e-5}, {"large", 1e12}, {"below normal", 1e-306},
                            {"huge", 1e295}, {"mixed", 0}};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int exact_coordinates = 0, tiny = 0;
    for (const Scale& sc : scales) {
        for (int i = 0; i < 200; ++i) {
            // Mixed: each point at a scale of its own.
            auto scale = [&]() { return sc.s != 0 ? sc.s : std::ldexp(1.0, static_cast<int>(random() % 80) - 40); };
            const double s = scale();
            ex::D3 p0{unit(random) * s, unit(random) * s, unit(random) * s * 1e-3};
            ex::D3 p1{unit(random) * s, unit(random) * s, unit(random) * s * 1e-3};
            ex::D3 p2{unit(random) * s, unit(random) * s, unit(random) * s * 1e-3};
            if (i % 4 == 0) p0[2] = p1[2] = p2[2] = 0;  // the plane z = 0: crossings with z exactly 0
            ex::D3 a{unit(random) * scale(), unit(random) * scale(), (1.5 + unit(random)) * s};
            ex::D3 b{unit(random) * scale(), unit(random) * scale(), -(1.5 + unit(random)) * s};
            if (i % 5 == 0) {  // an axis edge through a flat plane: a crossing in doubles
                p0[2] = p1[2] = p2[2] = s / 2;
                b[0] = a[0];
                b[1] = a[1];
                a[2] = s;
                b[2] = -s;
            }
            if (i % 2) std::swap(a, b);  // the other way through
            const ex::E3 want = crossing_by_rationals(a, b, p0, p1, p2);
            const ex::Made made = ex::edge_plane_made(a, b, p0, p1, p2, ex::Recipe::edge_plane(1, 2, 3));
            const ex::Made reference(ex::edge_plane_point(a, b, p0, p1, p2));
            SCOPED_TRACE(std::string(sc.name) + " case " + std::to_string(i));
            ASSERT_TRUE(reference.e && *reference.e == want);
            EXPECT_EQ(made.how, ex::Recipe::edge_plane(1, 2, 3));
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(made.rounded[k], reference.rounded[k]) << "coordinate " << k;
                EXPECT_EQ(std::signbit(made.rounded[k]), std::signbit(reference.rounded[k])) << "coordinate " << k;
                exact_coordinates += (reference.exact_bits >> k) & 1u;
                tiny += made.rounded[k] != 0 && std::abs(made.rounded[k]) < DBL_MIN;
            }
            EXPECT_EQ(made.exact_bits, reference.exact_bits);
        }
    }
    EXPECT_GT(exact_coordinates, 200);  // the exact cases were reached
    EXPECT_GT(tiny, 0);                 // and values below the normal doubles
}

// A crossing of two sides in one plane, made in integers, is the rational crossing of the two
// lines, at any scale and whichever axis the plane is seen along.
TEST(Constructions, SideCrossingIsTheRationalCrossing) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double scales[] = {1.0, 1e-300, 1e280, 3.0e-7};
    for (double s : scales) {
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 50; ++i) {
                ex::D3 u, w, q0, q1;
                for (size_t c = 0; c < 3; ++c) {
                    u[c] = unit(random) * s;
                    w[c] = unit(random) * s;
                    q0[c] = unit(random) * s;
                    q1[c] = unit(random) * s;
                }
                if (i % 3 == 0) {  // integer corners: crossings that are often doubles
                    for (ex::D3* p : {&u, &w, &q0, &q1})
                        for (double& c : *p) c = std::round(c / s * 8);
                }
                const size_t x = static_cast<size_t>((k + 1) % 3), y = static_cast<size_t>((k + 2) % 3);
                const ex::ET ux(u[x]), uy(u[y]), wx(w[x]), wy(w[y]), ax(q0[x]), ay(q0[y]), bx(q1[x]), by(q1[y]);
                const ex::ET den = (wx - ux) * (by - ay) - (wy - uy) * (bx - ax);
                if (den == 0) continue;
                const ex::ET t = ((ax - ux) * (by - ay) - (ay - uy) * (bx - ax)) / den;
                const ex::E3 got = ex::side_crossing_point(u, w, q0, q1, k);
                SCOPED_TRACE("scale " + std::to_string(s) + " axis " + std::to_string(k) + " case " + std::to_string(i));
                for (size_t c = 0; c < 3; ++c) EXPECT_EQ(got[c], ex::ET(u[c]) + t * (ex::ET(w[c]) - ex::ET(u[c])));
            }
        }
    }
}
