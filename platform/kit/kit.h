// The text-mode windowing kit: everything a sysop tool's screens are made of. Include this, or the
// headers you need:
//
//   commands.h    key words, the kit's command numbers (below 200) and error codes
//   fastwrite.h   direct cell writes, colour pairs, saved screens, the CRT clip window, cursors
//   keytable.h    key tables (the stored KeyTable form) and the command sets of the window classes
//   cmdproc.h     the command processor: keys and mouse to commands, idle, key-reader and help hooks
//   window.h      windows, frames, headers, separators; CommandWindow, the base of every dialog
//   picklist.h    pick lists: one or two columns, search, unchoosable rows, scroll bar
//   menu.h        menus with hot keys, separators, disabled items
//   collection.h  owned collections that test for low memory before they grow
//   dates.h       date and time pictures: formatting and reading back, day numbers
//   lineedit.h    pictures, the field editor and the stand-alone line editor
//   entry.h       entry screens and their fields (string, number, Y/N, choice, date, time)
//   dirlist.h     directory lists over the DOS layer: directories first, "..", mask, attribute
//   browser.h     the text browser: a file scrolled by lines and columns, rulers above it
//   helpview.h    help files of numbered topics and the help viewer with its index
//   script.h      scripted keys and mouse for tests, and the KitTest fixture
#pragma once

#include "platform/kit/browser.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/collection.h"
#include "platform/kit/commands.h"
#include "platform/kit/dates.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/entry.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/helpview.h"
#include "platform/kit/keytable.h"
#include "platform/kit/lineedit.h"
#include "platform/kit/menu.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"
