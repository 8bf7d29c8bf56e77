// One physics frame on the sample map: 16 walking players and 100, 600 or 2000 entities of
// mixed motion kinds (things that only think, walkers, and tossed, bouncing, stepping and
// flying things). Players and walkers turn round every ten frames, so they walk the floor,
// climb the steps and run into walls and one another. The kinds of the next issue
// (ballistic, stepping) move by their own motions once those exist; until then they cost
// their dispatch only. "tick_share" is the frame's time over the dedicated server's 50 ms
// tick, "per_edict" the frame's time over the edicts that move (players and entities).
//
// The same frames in an open field, a room 4096 units square, with the entities spread over
// the whole of it at random (a fixed seed): more of them in the same space, each moving
// about as far from the others as in a large level, so that what grows with their number is
// mostly what each move has to look through to find its neighbours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/server_bench.h"
#include "kit/bsp.h"

#include <random>
#include "models/models.h"
#include "render/render.h"

namespace {

constexpr int kClients = 16;
constexpr double kTick = 0.05;

// The motion kinds of the entities, one in twelve of each kind listed: a quarter think only,
// a quarter walk, the rest are tossed, bouncing, stepping and flying things.
int KindOf(int n)
{
    static const int kinds[12] = {MOTION_NONE, MOTION_NONE, MOTION_NONE, MOTION_WALK,  MOTION_WALK,
                                  MOTION_WALK, MOTION_TOSS, MOTION_TOSS, MOTION_BOUNCE, MOTION_STEP,
                                  MOTION_FLY,  MOTION_TOSS};
    return kinds[n % 12];
}

// The open field: one room 4096 units square and 256 high.
kit::Bytes OpenField()
{
    kit::MapBuilder map(29);
    map.Room({-2048, -2048, 0}, {2048, 2048, 256});
    return map.Build();
}

struct PhysicsSetup : ServerBench {
    std::vector<Edict*> walkers;  // players and walking things
    std::vector<Edict*> thinkers;
    int think_function = 0;
    bool open_field;
    std::mt19937 rng{20241117};

    explicit PhysicsSetup(bool field = false) : ServerBench(kClients, field ? OpenField() : kit::SampleMap()), open_field(field) {}

    // In the open field: walkers on the floor and points in the air at random over the room.
    void PlaceInField(Edict* ed, bool walker)
    {
        EntityFields* v = ED_Vars(ed);
        std::uniform_real_distribution<float> across(-2000, 2000), up(96, 224);
        v->position[0] = across(rng);
        v->position[1] = across(rng);
        v->position[2] = walker ? 24 : up(rng);
        const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
        for (int k = 0; k < 3; k++) {
            v->box_min[k] = walker ? mins[k] : 0;
            v->box_max[k] = walker ? maxs[k] : 0;
            v->prior_position[k] = v->position[k];
        }
        SV_AreaLink(ed, 0);
    }

    // Walkers of the player's size stand on the floors of both rooms, 40 units apart, clear
    // of the first room's steps; the players take the first places; once both floors are
    // taken, more stand on the heads of those below. Everything else is a point, hanging in
    // the air above them: a block of rows in the first room, then one in the third, then the
    // same again lower down.
    static void Place(Edict* ed, int cell, bool walker)
    {
        EntityFields* v = ED_Vars(ed);
        const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
        if (walker) {
            constexpr int kFloorCells = 108 + 144;
            const int storey = cell / kFloorCells;
            cell %= kFloorCells;
            if (cell < 108) {
                v->position[0] = -142 + 40 * (float)(cell % 9);
                v->position[1] = -230 + 40 * (float)(cell / 9);
            } else {
                cell -= 108;
                v->position[0] = 540 + 40 * (float)(cell % 12);
                v->position[1] = -230 + 40 * (float)(cell / 12);
            }
            v->position[2] = 24 + 60 * (float)storey;
        } else {
            constexpr int kBlockCells = 45 * 11;
            const int block = cell / kBlockCells;
            cell %= kBlockCells;
            v->position[0] = -200 + 740 * (float)(block % 2) + 10 * (float)(cell % 45);
            v->position[1] = -220 + 44 * (float)(cell / 45);
            v->position[2] = 120 - 60 * (float)(block / 2) + 20 * (float)(cell % 3);
        }
        for (int k = 0; k < 3; k++) {
            v->box_min[k] = walker ? mins[k] : 0;
            v->box_max[k] = walker ? maxs[k] : 0;
            v->prior_position[k] = v->position[k];
        }
        SV_AreaLink(ed, 0);
    }

    void Start(int entities)
    {
        ServerBench::Start();
        // The physics cvars at their defaults (no host registers them here).
        sv_maxvelocity.value = 2000;
        sv_gravity.value = 800;
        sv_friction.value = 4;
        sv_stepheight.value = 18;
        sv_jumpstep.value = 1;
        sv_nostep.value = 0;
        env_engine.value = 0;
        extra_fx.value = 0;
        host_frame_interval = kTick;
        think_function = PR_FunctionNumber(PR_FunctionByName("info_player_start"));

        walkers.clear();
        thinkers.clear();
        int walker_cells = 0, other_cells = 0;
        for (int i = 0; i < kClients; i++) {
            Edict* ed = slots[i].edict;
            EntityFields* v = ED_Vars(ed);
            v->motion_kind = MOTION_WALK;
            v->solid_kind = SOLID_SLIDE;
            v->flag_bits = 8;
            if (open_field)
                PlaceInField(ed, true);
            else
                Place(ed, walker_cells++, true);
            walkers.push_back(ed);
        }
        for (int n = 0; n < entities; n++) {
            Edict* ed = ED_Alloc();
            EntityFields* v = ED_Vars(ed);
            const int kind = KindOf(n);
            v->model_number = 2;
            v->model_path = player_model_path;
            v->classname = player_model_path;
            v->motion_kind = (float)kind;
            v->solid_kind = kind == MOTION_NONE ? SOLID_TOUCH : SOLID_BOX;
            const bool walker = kind == MOTION_WALK;
            if (open_field)
                PlaceInField(ed, walker);
            else
                Place(ed, walker ? walker_cells++ : other_cells++, walker);
            if (walker)
                walkers.push_back(ed);
            if (kind == MOTION_NONE) {
                v->think = think_function;
                thinkers.push_back(ed);
            }
        }
    }

    // Before each frame: the walkers' heading of this stretch, east, north, west, south in
    // turn, ten frames each; and the thinkers due.
    void Prepare(int frame)
    {
        static const float headings[4][2] = {{200, 0}, {0, 200}, {-200, 0}, {0, -200}};
        const float* heading = headings[(frame / 10) % 4];
        for (Edict* ed : walkers) {
            EntityFields* v = ED_Vars(ed);
            v->linear_velocity[0] = heading[0];
            v->linear_velocity[1] = heading[1];
        }
        for (Edict* ed : thinkers)
            ED_Vars(ed)->think_time = (float)server_state.time;
    }
};

// The entities beside the 16 players, on the sample map or in the open field.
void PhysicsFrames(benchmark::State& state, bool open_field)
{
    const int entities = static_cast<int>(state.range(0));
    PhysicsSetup setup(open_field);
    setup.Start(entities);
    int frame = 0;
    for (auto _ : state) {
        setup.Prepare(frame++);
        SV_Physics();
    }
    int moved = 0;
    for (Edict* ed : setup.walkers)
        moved += ED_Vars(ed)->position[0] != 0;
    if (!moved)
        state.SkipWithError("nothing walked");
    // How crowded the frames were at their end: the edicts standing on another one instead
    // of the floor, and the pairs of solid boxes that meet, over the edicts that move.
    const int world = ED_Ref(server_state.edicts);
    int on_others = 0, meeting = 0;
    for (int i = 1; i < server_state.edict_count; i++) {
        const EntityFields* v = ED_Vars(EDICT_NUM(i));
        on_others += v->standing_on != 0 && v->standing_on != world;
        if (v->solid_kind == SOLID_NONE || v->solid_kind == SOLID_TOUCH)
            continue;
        for (int j = i + 1; j < server_state.edict_count; j++) {
            const EntityFields* u = ED_Vars(EDICT_NUM(j));
            if (u->solid_kind == SOLID_NONE || u->solid_kind == SOLID_TOUCH)
                continue;
            bool meet = true;
            for (int k = 0; k < 3; k++)
                meet = meet && v->abs_box_min[k] <= u->abs_box_max[k] && u->abs_box_min[k] <= v->abs_box_max[k];
            meeting += meet;
        }
    }
    state.counters["on_others"] = on_others;
    state.counters["meeting_per_edict"] = (double)meeting / (kClients + entities);
    state.counters["tick_share"] =
        benchmark::Counter(kTick, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_edict"] = benchmark::Counter(
        kClients + entities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PhysicsFrame16Players(benchmark::State& state) { PhysicsFrames(state, false); }
void BM_PhysicsOpenField16Players(benchmark::State& state) { PhysicsFrames(state, true); }

// Each size runs the same frames, from the first: the first ones, while what was put in the
// air falls, cost more than the later ones, and a run of as many frames as fit in a fixed
// time would weigh them more at the larger sizes, which run fewer frames.
BENCHMARK(BM_PhysicsFrame16Players)
    ->Iterations(100)
    ->Arg(100)
    ->Arg(600)
    ->Arg(2000)
    ->ArgName("entities")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PhysicsOpenField16Players)
    ->Iterations(400)
    ->Arg(100)
    ->Arg(600)
    ->Arg(2000)
    ->ArgName("entities")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace
