// The menus' list of maps: the short names of the base game's maps and the mod directory's.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/filesys.h"
#include "ui/ui.h"

char menu_map_list[MENU_MAX_MAPS][MENU_MAP_NAME_SIZE];
int menu_map_count = 0;

// The names of "<directory>/maps/*.bsp" without their extension, in name order; names too
// long for the list are left out.
static std::vector<std::string> Menu_MapsIn(const char* directory)
{
    std::vector<std::string> names;
    const std::string maps = std::string(directory) + "/maps";
    DIR* dir = opendir(maps.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const size_t length = strlen(entry->d_name);
        if (length > 4 && !strcmp(entry->d_name + length - 4, ".bsp") && length - 4 < MENU_MAP_NAME_SIZE)
            names.emplace_back(entry->d_name, length - 4);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void Menu_FindMaps()
{
    // The base game's directory is the first one mounted, the bottom of the search path; the
    // mod's (-game) is the game directory.
    const char* base_game = nullptr;
    for (const SearchPath* s = com_search_list; s; s = s->next) {
        const char* slash = strrchr(s->filename, '/');
        if (!s->pack && slash && !strcmp(slash + 1, "vy1"))
            base_game = s->filename;
    }
    std::vector<std::string> names;
    if (base_game)
        names = Menu_MapsIn(base_game);
    if (com_mod_name[0])
        for (const std::string& name : Menu_MapsIn(com_game_dir))
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);

    menu_map_count = 0;
    for (const std::string& name : names) {
        if (menu_map_count == MENU_MAX_MAPS)
            break;
        snprintf(menu_map_list[menu_map_count++], MENU_MAP_NAME_SIZE, "%s", name.c_str());
    }
}
