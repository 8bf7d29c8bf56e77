// Efrags: static entities tied to the world leaves their boxes touch, the limit of the pool,
// unlinking, and what the world walk hands to the visible-entity list.
#include "view3d_setup.h"

#include <set>

#include "support/console_capture.h"

namespace {

class Efrags : public View3D {
protected:
    Model* world = nullptr;
    // A small model: its bounds are all linking reads. It stands in for a model that is not
    // loaded (placeholder), so the alias drawer passes over it when the walk lists it.
    Model box = {};

    void SetUp() override
    {
        View3D::SetUp();
        if (IsSkipped())
            return;
        kit::MapBuilder map = ColouredRoom();
        map.Box({-32, -32, 0}, {32, 32, 256}, kit::Contents::Solid, "floor");  // a pillar
        world = LoadWorld(map.Build());
        box.type = MOD_ALIAS;
        box.placeholder = 1;
        for (int i = 0; i < 3; i++) {
            box.mins[i] = -8;
            box.maxs[i] = 8;
        }
    }

    static int Count(const ClientEntity* e)
    {
        int n = 0;
        for (const efrag* ef = e->efrags; ef; ef = ef->entity_next)
            n++;
        return n;
    }
    // The leaves the corners of the entity's box lie in, just inside the box (a box that only
    // touches a plane lies on one side of it).
    mutable bool solid_corner = false;
    std::set<const BrushLeaf*> CornerLeaves(const ClientEntity* e) const
    {
        solid_corner = false;
        std::set<const BrushLeaf*> leaves;
        for (int c = 0; c < 8; c++) {
            float p[3];
            for (int i = 0; i < 3; i++)
                p[i] = e->origin[i] + ((c >> i) & 1 ? box.maxs[i] - 0.5f : box.mins[i] + 0.5f);
            const BrushLeaf* leaf = Mod_PointInLeaf(p, world);
            if (leaf->contents == LEAF_SOLID)
                solid_corner = true;
            else
                leaves.insert(leaf);
        }
        return leaves;
    }
    static bool InLeafList(const BrushLeaf* leaf, const efrag* ef)
    {
        for (const efrag* e = leaf->efrags; e; e = e->leaf_next)
            if (e == ef)
                return true;
        return false;
    }
};

TEST_F(Efrags, AnEntityAcrossALeafBoundaryHasOneEfragInEachLeaf)
{
    ClientEntity& e = cl_static_entities[0];
    e.model = &box;
    // The first place where the box reaches into two leaves, all of them open.
    e.origin[2] = 100;
    std::set<const BrushLeaf*> leaves;
    for (int x = -180; x <= 180 && leaves.size() < 2; x += 4)
        for (int y = -180; y <= 180 && leaves.size() < 2; y += 4) {
            e.origin[0] = (float)x, e.origin[1] = (float)y;
            leaves = CornerLeaves(&e);
            if (solid_corner)
                leaves.clear();
        }
    ASSERT_EQ(leaves.size(), 2u);
    R_LinkEntityEfrags(&e);
    EXPECT_EQ(Count(&e), (int)leaves.size());
    std::set<const BrushLeaf*> linked;
    for (const efrag* ef = e.efrags; ef; ef = ef->entity_next) {
        EXPECT_EQ(ef->entity, &e);
        EXPECT_TRUE(InLeafList(ef->leaf, ef));
        linked.insert(ef->leaf);
    }
    EXPECT_EQ(linked, leaves);
    ASSERT_NE(e.top_node, nullptr);
    EXPECT_EQ(e.top_node->contents, 0);  // the node whose plane splits the box

    // Unlinked: out of every leaf and back on the free list.
    R_UnlinkEntityEfrags(&e);
    EXPECT_EQ(e.efrags, nullptr);
    for (const BrushLeaf* leaf : leaves)
        EXPECT_EQ(leaf->efrags, nullptr);
    int free_count = 0;
    for (const efrag* ef = cl.free_efrags; ef; ef = ef->entity_next)
        free_count++;
    EXPECT_EQ(free_count, CL_MAX_EFRAGS);
}

TEST_F(Efrags, TheSixHundredFortyFirstEfragIsRefused)
{
    // Entities inside one leaf each, away from every plane.
    int linked = 0;
    std::string printed;
    for (int i = 0; i < 641; i++) {
        ClientEntity& e = cl_static_entities[i];
        e.model = &box;
        e.origin[0] = -150, e.origin[1] = -150, e.origin[2] = 100;
        printed = CaptureConsole([&] { R_LinkEntityEfrags(&e); });
        if (i < 640) {
            ASSERT_EQ(Count(&e), 1) << i;
            ASSERT_EQ(printed, "");
            linked++;
        }
    }
    EXPECT_EQ(linked, 640);
    EXPECT_EQ(printed, "Too many efrags!\n");
    EXPECT_EQ(Count(&cl_static_entities[640]), 0);
    EXPECT_EQ(cl.free_efrags, nullptr);
}

TEST_F(Efrags, TheWalkListsTheEntitiesOfTheLeavesItSees)
{
    ClientEntity& seen = cl_static_entities[0];
    seen.model = &box;
    seen.origin[0] = 100, seen.origin[1] = 0, seen.origin[2] = 100;  // in front of the eye
    ClientEntity& modelless = cl_static_entities[1];
    modelless.model = &box;
    modelless.origin[0] = 100, modelless.origin[1] = 0, modelless.origin[2] = 100;
    R_LinkEntityEfrags(&seen);
    R_LinkEntityEfrags(&modelless);
    modelless.model = nullptr;  // an entity without a model is passed over
    cl_visible_entities.count = 0;
    SetView({150, 0, 128}, 180);
    Render();
    int found = 0;
    for (int i = 0; i < cl_visible_entities.count; i++) {
        EXPECT_NE(cl_visible_entities.entities[i], &modelless);
        found += cl_visible_entities.entities[i] == &seen;
    }
    EXPECT_EQ(found, 1);  // once, however many of its leaves are seen
    EXPECT_EQ(seen.visible_frame, r_frame.frame_count);
}

TEST_F(Efrags, ANewMapEmptiesTheLeaves)
{
    ClientEntity& e = cl_static_entities[0];
    e.model = &box;
    e.origin[0] = -100, e.origin[1] = -100, e.origin[2] = 100;
    R_LinkEntityEfrags(&e);
    const BrushLeaf* leaf = e.efrags->leaf;
    ASSERT_NE(leaf->efrags, nullptr);
    R_PrepareNewMap();
    EXPECT_EQ(leaf->efrags, nullptr);
    EXPECT_EQ(r_frame.view_leaf, nullptr);
}

}  // namespace
