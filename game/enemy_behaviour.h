// The per-frame update of every enemy: movement, kind behaviour, removal and attacks.
#pragma once

void update_enemies();
