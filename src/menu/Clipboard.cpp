#include "menu/Clipboard.h"

#include <gtk/gtk.h>

namespace vesko::menu {

void ClipboardService::write_text(std::string_view text)
{
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.data(), gint(text.size()));
    // Hand the text to a clipboard manager, if one runs, so it outlives us.
    gtk_clipboard_store(clipboard);
}

} // namespace vesko::menu
