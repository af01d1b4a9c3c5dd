/*
 * Moves and draws the enemies' bullets, held in the fixed table game.enemy_bullets.
 * fire_enemy_bullet turns angle and speed into a per-frame step in Fixed units, dropping the shot
 * if no slot is free, and update_enemy_bullets adds that step each frame until the bullet leaves
 * the screen.
 */
#include "enemy_bullets.h"

#include <cmath>

void clear_enemy_bullet(int index) { game.enemy_bullets[index] = EnemyBullet{}; }

int find_free_enemy_bullet() {
    for (int i = 0; i < enemy_bullet_slots; ++i) {
        if (!game.enemy_bullets[i].alive) return i;
    }
    return free_slot_none;
}

void fire_enemy_bullet(Fixed x, Fixed y, int image_index, double angle, double speed, int damage) {
    int slot = find_free_enemy_bullet();
    if (slot == free_slot_none) return;
    EnemyBullet& b = game.enemy_bullets[slot];
    b.x = x;
    b.y = y;
    b.image = image_index;
    b.damage = damage;
    // Truncation toward zero, as the conversion does.
    b.vx = static_cast<Fixed>(std::cos(angle) * speed);
    b.vy = static_cast<Fixed>(std::sin(angle) * speed);
    b.alive = 1;
}

void update_enemy_bullets() {
    for (int i = 0; i < enemy_bullet_slots; ++i) {
        EnemyBullet& b = game.enemy_bullets[i];
        if (!b.alive) continue;
        b.y += b.vy;
        b.x += b.vx;
        int px = to_pixels(b.x);
        int py = to_pixels(b.y);
        // A bullet 8 pixels wide survives at x = -8 and is cleared at -9, once fully past the left
        // edge.
        if (py > 240 || py < -game.bullet_heights[b.image] || px > 320 || px < -game.bullet_widths[b.image]) {
            clear_enemy_bullet(i);
            continue;
        }
        draw_image(px, py, game.bullet_images[b.image], 1);
    }
}
