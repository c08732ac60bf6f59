#pragma once

// The Oracle access layer in one include: session, data set, statement, variables, values, errors,
// LOB locators, the statement display and the grid model.
#include "db/dataset.h"
#include "db/display.h"
#include "db/error.h"
#include "db/lob.h"
#include "db/model.h"
#include "db/query.h"
#include "db/runscript.h"
#include "db/script.h"
#include "db/session.h"
#include "db/value.h"
