/*
 * Exits with the result of RunTxtConfs for the arguments after argv[0].
 */
#include <string>
#include <vector>

#include "uti/drivers.h"

int main(int argc, char** argv) {
    return tv::uti::RunTxtConfs(std::vector<std::string>(argv + 1, argv + argc));
}
