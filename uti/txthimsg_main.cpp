#include <string>
#include <vector>

#include "uti/drivers.h"

int main(int argc, char** argv) {
    return tv::uti::RunTxtHiMsg(std::vector<std::string>(argv + 1, argv + argc));
}
