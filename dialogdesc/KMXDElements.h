#pragma once

// Every element kind of the dialog-description language.

#include "dialogdesc/KMXDHBoxSizer.h"
#include "dialogdesc/KMXDHButton.h"
#include "dialogdesc/KMXDHCheck.h"
#include "dialogdesc/KMXDHChoice.h"
#include "dialogdesc/KMXDHGridSizer.h"
#include "dialogdesc/KMXDHInput.h"
#include "dialogdesc/KMXDHNBPage.h"
#include "dialogdesc/KMXDHNotebook.h"
#include "dialogdesc/KMXDHOption.h"
#include "dialogdesc/KMXDHSpin.h"
#include "dialogdesc/KMXDHText.h"
