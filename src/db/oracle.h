#pragma once

// The Oracle access layer in one include: session, data set, statement, variables, values, errors,
// LOB locators, the statement display and the grid model.
#include "db/core/display.h"
#include "db/core/error.h"
#include "db/core/script.h"
#include "db/core/value.h"
#include "db/dataset.h"
#include "db/lob.h"
#include "db/model.h"
#include "db/query.h"
#include "db/runscript.h"
#include "db/session.h"
