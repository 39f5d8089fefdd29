// The plain and the colour bulletin written from the top-ten table.
#pragma once

void WriteBulletins();
