/*
 * Reads the deck one record at a time into a DeckContents and checks each record before the next
 * is read. Record 1's exponent must match the run's grid, records 2 and 3 give DT (checked against
 * the step limit where the header settles it), and record 4 gives the layers, which are checked
 * together with the forcing's source depth. Then N grid records fill the five fields, and
 * layers_crossing checks them. extend_across later copies that one row across a plane. The other
 * helpers only build the refusal messages.
 */
#include "io/init.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "io/io_error.hpp"
#include "io/number_text.hpp"
#include "model/time_step_limit.hpp"

namespace twolayer {
namespace {

// The header records come before the grid records: grid point i (zero-based) is record 5 + i, and
// a complete deck has 4 + N records.
constexpr int kHeaderRecords = 4;

// Reads one record, first making sure there is one: a deck that ends between records says how
// far it got.
void read_record(ListReader& deck, int number, long expected, const char* kinds, std::span<double> values,
                 const std::string& record) {
  // at_end consumes trailing blanks and line ends, so a deck that stops with blank lines is
  // reported here, naming the records read so far, rather than failing inside the record.
  if (deck.at_end()) {
    // If record 3 is missing, the message says "ends after 2 records"; if record 2 is missing, it
    // says "1 record". Record 1 passes expected = 0 because N is not known before m is read.
    const std::string read = std::to_string(number - 1) + (number == 2 ? " record" : " records");
    throw RunError(deck.name() + " ends after " + read +
                   (expected > 0 ? "; it needs " + std::to_string(expected) + " (4 + N)" : std::string()) +
                   ", next would be " + record);
  }
  deck.read(kinds, values, record);
}

// The second line of the classic grid-size message: the grid the deck gives and the option that reads it.
std::string grid_size_hint(double m, int points) {
  const std::string run = "; this run has --points " + std::to_string(points);
  if (m >= 3.0 && m <= 28.0) {
    // m is read as an integer, so the cast is exact: for example, m = 9 gives 1 << 10 = 1024
    // points.
    const int n = 1 << (static_cast<int>(m) + 1);
    return "the deck's m = " + std::to_string(static_cast<int>(m)) + " gives N = 2^(m+1) = " + std::to_string(n) +
           " grid points: run it with --points " + std::to_string(n) + " (this run has --points " +
           std::to_string(points) + ")";
  }
  return "the deck's m = " + number_text(m) + " gives no grid the simulator runs (m from 3 to 28 gives 16 to 2^29 points)" +
         run;
}

// The second line of the classic time-step message: DT, the limit and what sets it.
std::string time_step_hint(double DT, double TREF, int NDIV, const StepLimit& limit, const StepLimit& still,
                           int points, double stream) {
  // Integer division: 1024 points give kmax = 256.
  const int kmax = points / 4;
  return "DT = TREF/NDIV = " + number_text(TREF) + "/" + std::to_string(NDIV) + " = " + number_text(DT) +
         " exceeds the limit " + number_text(limit.dt) +
         " = 2 sqrt(2)/(sqrt(kmax) + |U| kmax) of Runge-Kutta for the fastest wave kept, kmax = N/4 = " +
         std::to_string(kmax) + ", with the stream U = " + number_text(stream) + " (without the stream: " +
         number_text(still.dt) + "); raise NDIV";
}

// Empty when the source lies inside the fluid, strictly between the still surface and the bottom.
std::string source_depth_problem(double YSRC, double HUPPER, double HLOWER) {
  // For example, HUPPER = 1 and HLOWER = 2 put the bottom at z = -3, so the source must lie
  // strictly between -3 and 0.
  const double bottom = -(HUPPER + HLOWER);
  const std::string range = ": the source must lie in the fluid, --source-z between " + number_text(bottom) +
                            " (the bottom, -(HUPPER + HLOWER)) and 0 (the still surface), both excluded";
  if (YSRC >= 0.0) return "the source at z = " + number_text(YSRC) + " is not below the still surface z = 0" + range;
  if (YSRC <= bottom) return "the source at z = " + number_text(YSRC) + " is not above the bottom" + range;
  return {};
}

[[noreturn]] void refuse(const ListReader& deck, const std::string& record, const std::string& why) {
  throw RunError(deck.name() + ", " + record + ": " + why);
}

// A real written with a non-zero digit before its exponent: one that reads as 0 only because it
// is smaller than the smallest double.
bool written_nonzero(const std::string& text) {
  for (const char c : text) {
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') return false;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

}  // namespace

std::optional<LayerCrossing> layers_crossing(const Params& P, const GridFields& grid) {
  std::optional<LayerCrossing> found;
  for (std::size_t i = 0; i < grid.eta.size(); ++i) {
    const double surface = grid.eta[i], interface = -P.HUPPER + grid.zeta[i],
                 bottom = -(P.HUPPER + P.HLOWER) + grid.bottom[i];
    // The comparisons are strict, so equal heights, which mean a layer of zero thickness, pass.
    const bool upper = surface < interface, lower = bottom > interface;
    if (!upper && !lower) continue;
    if (found) {
      ++found->more;
      continue;
    }
    const std::string at_surface = "the free surface z = eta = " + number_text(surface);
    const std::string at_interface = "the interface z = -HUPPER + zeta = " + number_text(interface);
    const std::string at_bottom = "the bottom z = -(HUPPER + HLOWER) + b = " + number_text(bottom);
    std::string what;
    // When both crossings occur at a point, the surface-below-interface case is the one described.
    if (upper) {
      what = at_surface + " lies below " + at_interface;
      if (surface < bottom) what += " and below " + at_bottom;
    } else {
      what = at_bottom + " lies above " + at_interface;
      if (bottom > surface) what += " and above " + at_surface;
    }
    found = LayerCrossing{i, 0, what};
  }
  if (found) {
    // For example, more = 1 adds "(and at 1 more grid point)", and more = 3 adds "(and at 3 more
    // grid points)".
    if (found->more > 0)
      found->what += " (and at " + std::to_string(found->more) + " more grid point" + (found->more == 1 ? ")" : "s)");
    found->what += "; the layers must not cross: eta >= -HUPPER + zeta >= -(HUPPER + HLOWER) + b at every point";
  }
  return found;
}

DeckContents INIT(ListReader& deck, int points, int order, const Forcing& F, Scheme scheme) {
  DeckContents contents;
  Params& P = contents.P;
  double& TREF = contents.TREF;
  P.NDX = points;
  P.NDP = order;
  std::array<double, 5> v{};

  // Record 1: the grid exponent m must give N = 2^(m+1) = NDX. Exponents whose N cannot be NDX
  // are refused before any shift is formed.
  read_record(deck, 1, 0, "ri", std::span(v).first(2), "record 1 (u, m)");
  const double m = v[1];
  // The range 1..29 keeps the shift within int, up to 1 << 30. The && stops an out-of-range m from
  // ever reaching the shift. For example, m = 9 fits --points 1024 but not 512.
  const bool fits = m >= 1.0 && m <= 29.0 && (1 << (static_cast<int>(m) + 1)) == P.NDX;
  if (!fits) throw RunError("NUMB(8).NE.NDX, WRONG SIZE OF DIMENSION\n" + grid_size_hint(m, P.NDX));
  derive_sizes(P, static_cast<int>(m), P.NDP);
  // For example, 1024 points expect 1028 records; this figure appears only in messages about a
  // deck that ends early.
  const long expected = kHeaderRecords + P.points();

  const std::string record2 = "record 2 (NDIV, NSTEP)";
  read_record(deck, 2, expected, "ii", std::span(v).first(2), record2);
  P.NDIV = static_cast<int>(v[0]);
  P.NSTEP = static_cast<int>(v[1]);
  // NDIV must be refused here, before it divides TREF into DT below.
  if (P.NDIV <= 0)
    refuse(deck, record2, "NDIV = " + std::to_string(P.NDIV) + " must be positive (it divides TREF into the time step)");

  const std::string record3 = "record 3 (v, TREF)";
  read_record(deck, 3, expected, "rr", std::span(v).first(2), record3);
  TREF = v[1];
  // text_of(1) is TREF as written in the deck. A value that underflowed to 0 gets its own message;
  // any other zero or negative value falls to the next check.
  if (TREF == 0.0 && written_nonzero(deck.text_of(1)))
    refuse(deck, record3,
           "TREF = " + deck.text_of(1) + " is below the smallest positive double and reads as 0; it must be positive");
  if (!(TREF > 0.0)) refuse(deck, record3, "TREF = " + number_text(TREF) + " must be positive");
  P.DT = TREF / static_cast<double>(P.NDIV);
  // The stepper's limit where the header decides it (order 1); at order >= 2 it needs the state and
  // the run asks it once the state exists.
  if (limit_known_before_state(P.order())) {
    // The real limit uses the forcing's stream. The stream-free limit is computed only to explain
    // the refusal.
    const StepFigures figures{P.points(), P.order(), F.USTRM, P.points() / 4.0, 0.0};
    const StepLimit limit = step_limit(scheme, figures);
    if (!limit.holds(P.DT)) {
      const StepLimit still = step_limit(scheme, StepFigures{figures.points, figures.order, 0.0, figures.kmax, 0.0});
      throw RunError(" TIME STEP TOO LARGE \n" +
                     time_step_hint(P.DT, TREF, P.NDIV, limit, still, P.points(), F.USTRM));
    }
  }

  const std::string record4 = "record 4 (HUPPER, HLOWER, RHOR)";
  read_record(deck, 4, expected, "rrr", std::span(v).first(3), record4);
  P.HUPPER = v[0];
  P.HLOWER = v[1];
  P.RHOR = v[2];
  // A layer of zero thickness is accepted; only negative values are refused.
  if (P.HUPPER < 0.0) refuse(deck, record4, "HUPPER = " + number_text(P.HUPPER) + " is a negative layer thickness");
  if (P.HLOWER < 0.0) refuse(deck, record4, "HLOWER = " + number_text(P.HLOWER) + " is a negative layer thickness");
  if (P.RHOR < 0.0) refuse(deck, record4, "RHOR = " + number_text(P.RHOR) + " is a negative density ratio");
  // The source check has to wait for record 4, because the bottom depth depends on both HUPPER and
  // HLOWER.
  if (const std::string where = source_depth_problem(F.YSRC, P.HUPPER, P.HLOWER); !where.empty())
    refuse(deck, record4, where);
  // The still interface lies at z = -HUPPER. The source is already known to be below the surface,
  // so an exact |YSRC| == HUPPER means it sits on the interface.
  if (std::abs(F.YSRC) == P.HUPPER)
    refuse(deck, record4,
           "the source depth |YSRC| = " + number_text(std::abs(F.YSRC)) + " equals HUPPER = " + number_text(P.HUPPER) +
               ": a source on the still interface leaves the forcing flow undefined");

  // Records 5 .. 4+N: grid values of the five fields, point by point.
  const int n = P.points();
  GridFields& grid = contents.grid = GridFields(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Grid point i = 0 is record 5, which the messages call grid point 1.
    const int number = kHeaderRecords + 1 + i;
    read_record(deck, number, expected, "rrrrr", v,
                "record " + std::to_string(number) + " (grid point " + std::to_string(i + 1) + ")");
    grid.eta[i] = v[0];
    grid.phi[i] = v[1];
    grid.zeta[i] = v[2];
    grid.psi[i] = v[3];
    grid.bottom[i] = v[4];
  }
  // The crossing check runs only after all records are read, and it names the record of the first
  // crossing point.
  if (const auto crossing = layers_crossing(P, grid)) {
    const std::size_t i = crossing->point;
    throw RunError(deck.name() + ", record " + std::to_string(kHeaderRecords + 1 + i) + " (grid point " +
                   std::to_string(i + 1) + "): " + crossing->what);
  }
  return contents;
}

void extend_across(DeckContents& deck, int points_y, double length_y, int threads) {
  // The thread count is set even for a single row, and one row keeps its grid and its NY and LY
  // unchanged.
  deck.P.THREADS = threads;
  if (points_y <= 1) return;
  const Params& row = deck.P;
  const auto nx = static_cast<std::size_t>(row.points_x());
  GridFields plane(nx * static_cast<std::size_t>(points_y));
  const std::vector<double>* from[] = {&deck.grid.eta, &deck.grid.phi, &deck.grid.zeta, &deck.grid.psi,
                                       &deck.grid.bottom};
  std::vector<double>* to[] = {&plane.eta, &plane.phi, &plane.zeta, &plane.psi, &plane.bottom};
  // Each row r receives the deck's row at offset r * nx. For example, nx = 1024 and points_y = 4
  // give 4096 values, with row 2 starting at 2048.
  for (std::size_t f = 0; f < 5; ++f)
    for (std::size_t r = 0; r < static_cast<std::size_t>(points_y); ++r)
      std::copy_n(from[f]->begin(), nx, to[f]->begin() + static_cast<std::ptrdiff_t>(r * nx));
  deck.grid = std::move(plane);
  // NY and LY are set only once the plane grid has replaced the row.
  deck.P.NY = points_y;
  deck.P.LY = length_y;
}

}  // namespace twolayer
