#version 300 es
// A gradient from the horizon to the zenith, darker below the horizon, and the sun's glow.
precision highp float;
in vec2 vNdc;
uniform vec3 uCameraForward;
uniform vec3 uCameraRight;   // scaled by tan of half the horizontal field of view
uniform vec3 uCameraUp;      // scaled by tan of half the vertical field of view
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec3 dir = normalize(uCameraForward + vNdc.x * uCameraRight + vNdc.y * uCameraUp);
    float t = dir.y;
    vec3 color;
    if (t >= 0.0) color = mix(uSkyHorizon, uSkyTop, pow(t, 0.55));
    else color = mix(uSkyHorizon, uSkyHorizon * 0.82, clamp(-t * 5.0, 0.0, 1.0));
    float sun = max(dot(dir, -uSunDir), 0.0);
    color += uSunColor * (pow(sun, 600.0) * 0.9 + pow(sun, 12.0) * 0.12);
    fragColor = vec4(color, 1.0);
}
