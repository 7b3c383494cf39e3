/*
 * Loads a board in two steps: read takes size and picture name from the INI file and sets loaded,
 * then finish trades the name for a media handle. Without loaded, finish does nothing and
 * get_interface gives null.
 */
#include "model/board_media.h"

#include "base/host_file_access.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/board_description.h"

media_t* create_board_media(const char* name, uintptr_t)
{
    return new board_media_t(name);
}

void board_media_t::read()
{
    if (!g_OpenIniFile)
        return;
    host_ini_file* ini = g_OpenIniFile(name.c_str(), 0, 0);
    if (!ini)
        return;
    run_media_step(this, [&] {
        board_description description;
        const bool usable = read_board_description(ini, &description);
        ini->close();
        // Cleared so that the check after the step does not close the file a second time.
        ini = nullptr;
        if (!usable)
            return;
        // Members change only for a usable description, and loaded is set last.
        size = description.size;
        picture_name.swap(description.picture_name);
        picture = 0;
        loaded = 1;
    });
    // Closed even when the look-ups threw.
    if (ini)
        ini->close();
}

void board_media_t::finish()
{
    if (!loaded)
        return;
    // The empty name too: its picture never loads and the board draws
    // nothing.
    picture = find_or_create_media(picture_sprite_media_type, picture_name.c_str(), 0);
    std::string().swap(picture_name);
}

void board_media_t::destroy()
{
    unload();
    delete this;
}

void* board_media_t::get_interface()
{
    return loaded ? static_cast<board_t*>(this) : nullptr;
}
