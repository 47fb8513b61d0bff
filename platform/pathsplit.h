#pragma once

// Splitting a typed path into root, folder part and file part.
