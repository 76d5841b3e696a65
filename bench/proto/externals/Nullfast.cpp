// Nullfast~: Nulltest~ on the prototype binding of proto/host/.
#include "bench/fixtures/Nulltest.h"
#include "host/external.h"

class Nullfast : public Nulltest {};

ZELTA_EXTERNAL(Nullfast)
