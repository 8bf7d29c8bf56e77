// Efrags: each static entity is tied to every world leaf its box touches, so that the world
// walk puts it into the visible-entity list when one of those leaves is seen.
#include "client/client.h"
#include "core/console.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "render/render.h"

// The entity being linked: where its next efrag goes, the first node that splits its box
// (or the first leaf reached), and the box.
static struct {
    ClientEntity* entity;
    efrag** last_link;
    BrushTreeItem* top_node;
    float mins[3], maxs[3];
} r_efrag_link;

// Walks the tree from item, front child first, and ends at leaves, whose contents are negative. A
// solid leaf gets no efrag, and a box across several planes reaches several leaves.
void R_SplitEntityIntoLeaves(BrushTreeItem* item)
{
    if (item->contents == LEAF_SOLID)
        return;
    if (item->contents < 0) {
        BrushLeaf* leaf = static_cast<BrushLeaf*>(item);
        // With top_node still null no plane split the box, so the whole box lies in this leaf.
        if (!r_efrag_link.top_node)
            r_efrag_link.top_node = leaf;
        efrag* ef = cl.free_efrags;
        if (!ef) {
            Con_Message("Too many efrags!\n");
            return;
        }
        cl.free_efrags = ef->entity_next;
        ef->entity = r_efrag_link.entity;
        ef->leaf = leaf;
        ef->entity_next = nullptr;
        *r_efrag_link.last_link = ef;
        // last_link moves on to the new efrag's own entity_next, so the entity's chain grows at
        // its tail, while the leaf's chain below grows at its head.
        r_efrag_link.last_link = &ef->entity_next;
        ef->leaf_next = leaf->efrags;
        leaf->efrags = ef;
        return;
    }

    BrushNode* node = static_cast<BrushNode*>(item);
    const BrushPlane* plane = node->plane;
    int sides;
    if (plane->type < 3) {
        // Bit 1 stands for the front child, bit 2 for the back. With dist 64, a box from 64 to 96
        // gives 1, one from 0 to 64 gives 2 and one from 0 to 128 gives 3.
        if (plane->dist <= r_efrag_link.mins[plane->type])
            sides = 1;
        else if (plane->dist >= r_efrag_link.maxs[plane->type])
            sides = 2;
        else
            sides = 3;
    } else {
        sides = BoxOnPlaneSide(r_efrag_link.mins, r_efrag_link.maxs, plane);
    }
    if (sides == 3 && !r_efrag_link.top_node)
        r_efrag_link.top_node = node;
    if (sides & 1)
        R_SplitEntityIntoLeaves(node->children[0]);
    if (sides & 2)
        R_SplitEntityIntoLeaves(node->children[1]);
}

void R_LinkEntityEfrags(ClientEntity* entity)
{
    Model* world = cl.world_model;
    if (!entity->model || !world || !world->nodes)
        return;
    const int head = world->hulls[0].first_clipnode;
    if (head < 0 || head >= world->numnodes)
        return;
    r_efrag_link.entity = entity;
    // The old chain head is overwritten by the first efrag, so an entity that is still linked must
    // go through R_UnlinkEntityEfrags first.
    r_efrag_link.last_link = &entity->efrags;
    r_efrag_link.top_node = nullptr;
    for (int i = 0; i < 3; i++) {
        r_efrag_link.mins[i] = entity->origin[i] + entity->model->mins[i];
        r_efrag_link.maxs[i] = entity->origin[i] + entity->model->maxs[i];
    }
    R_SplitEntityIntoLeaves(&world->nodes[head]);
    entity->top_node = r_efrag_link.top_node;
}

void R_UnlinkEntityEfrags(ClientEntity* entity)
{
    efrag* ef = entity->efrags;
    while (ef) {
        // A leaf's chain is singly linked, so the link that points at ef is searched from the
        // head.
        for (efrag** link = &ef->leaf->efrags; *link; link = &(*link)->leaf_next)
            if (*link == ef) {
                *link = ef->leaf_next;
                break;
            }
        // Read before entity_next is reused to chain ef into the free list.
        efrag* next = ef->entity_next;
        ef->entity_next = cl.free_efrags;
        cl.free_efrags = ef;
        ef = next;
    }
    entity->efrags = nullptr;
}

void R_StoreEfrags(efrag** list)
{
    for (efrag* ef = *list; ef; ef = ef->leaf_next) {
        ClientEntity* e = ef->entity;
        if (!e->model)
            continue;
        if (e->model->type < MOD_BRUSH || e->model->type > MOD_ALIAS3)
            Sys_FatalError("R_StoreEfrags: Bad entity type %d\n", (int)e->model->type);
        // An entity reached through several leaves is added once per frame, because visible_frame
        // records the frame. When the list is full, further entities are left out.
        if (e->visible_frame != r_frame.frame_count && cl_visible_entities.count < CL_MAX_VISIBLE_ENTITIES) {
            cl_visible_entities.entities[cl_visible_entities.count++] = e;
            e->visible_frame = r_frame.frame_count;
        }
    }
}
