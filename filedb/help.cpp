/*
 * Supplies the whole help text as one string built into the program. The text is divided into
 * seven topics, each opened by a line that starts with "@@", a number and a title, and each
 * running up to the next such line. The line ahead of topic 1 explains this form and belongs to no
 * topic.
 */
#include "filedb/help.h"

namespace tv::filedb {

// Returns a view of a string literal, so nothing is copied and the view stays valid as long as the
// program runs.
std::string_view TvFileHelpText() {
    // The raw literal keeps line breaks and leading blanks just as typed, so the indented key
    // lists depend on the spacing here. It ends at the first closing parenthesis directly followed
    // by a double quote, so that pair can't appear in the text. A line of prose must not begin
    // with "@@", or it would read as the start of a topic. Limits named in the text are plain
    // words: the 50 slots repeat kMaxSlots and have to be changed along with it.
    return R"(Help texts of tvFILE, the file database utility. A line "@@" + number + title starts a topic.
@@1 File Areas to Process
This list holds up to 50 processing slots. Each slot names a file area
and how its files and their descriptions are found. Nothing happens to
the file database until you press F10.

  Enter   edit the highlighted slot
  Ins     add a slot (a copy of the last one)
  Del     delete the highlighted slot
  F3      copy the highlighted slot to the end of the list
  F10     process every slot in order
  Esc     leave tvFILE

Every slot whose description file is named must find that file, or the
run does not start and the slot is highlighted.

After a run the Statistics box shows what was added, skipped and
updated, and the list starts empty again.
@@2 File Options
The options of one slot. F2 opens a pick list on the fields that have
one (processing type, file area, stored path, description type and
description file); F3 shows the description file so that you can set
its columns; F10 saves the slot and Esc leaves it as it was.

File processing type: Add Files takes the files of the description
file, or those the drive scan finds, and adds those the database does
not hold yet. Update Files goes through the area's directory: files
with a record are updated, others are added.

File area to modify: a file area of the configuration.

Update stored path / Stored path: the directory to scan instead of the
area's own, and (with Update) the path stored with the files.

Scan stored path subdirectories: the scan walks the directories below
the stored path too. A file found in another area's directory goes to
that area; one found elsewhere keeps this area and its directory.

Mark files not on disk as 'OFFLINE': a file the description file names
but the disk does not hold is added as offline instead of skipped.

Description processing type: None, From File (a FILES.BBS style
listing) or Prompt (you type each file's description).
@@3 File Description
Type the description of the file shown, and its keywords separated by
blanks. Enter or F10 takes them; Esc keeps the text the file had.
@@4 Browse Description
The description file with two rulers over it: the columns of the file
name and those of the description.

  F3      move the file name ruler (F3 again: stop)
  F4      move the description ruler (F4 again: stop)
  Tab     switch between the start and the end of the ruler
  Left, Right   move the chosen end
  F10     take the columns;  Esc leaves them as they were

The file name takes at least 10 columns and the description 17.
@@5 File Areas
The file areas of the BBS. F3 switches between number and name order;
Enter or F10 chooses the highlighted area, Esc chooses none.
@@6 Scan Directory
Choose the directory to scan. Enter on a directory opens it, on
"Drives" lists the drives; a path typed on the top line is opened when
it exists. Tab moves between the path line and the list. F10 (or OK)
takes the directory shown at the top, Esc (or Cancel) takes none.
@@7 The run
Each file gets one line in TVFILE.LOG: added, updated or skipped, and
each pass ends with its counts and its rate. Esc, or a click on the
window's bottom line, stops a pass. Errors of single files are shown
and logged, and the run goes on.
)";
}

}  // namespace tv::filedb
