/*
 * Holds the program's one editor settings object and one draw context, each built on first use and
 * kept until exit.
 */
#include "draw/context.h"
#include "draw/settings.h"

namespace tv::draw {

EditorSettings& editorSettings() {
    static EditorSettings s;
    return s;
}

void ResetEditorSettings() {
    EditorSettings& s = editorSettings();
    s.color = 0x0E;
    s.boxType = 0;
    s.quickSet = 1;
    s.clipboard.FreeAll();
}

DrawContext& drawContext() {
    static DrawContext c;
    return c;
}

}  // namespace tv::draw
