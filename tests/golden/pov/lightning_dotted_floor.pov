#include "colors.inc"
#include "textures.inc"

camera {
	location  <0, 0, -4.000000>
	direction <0, 0,  1>
	up        <0, 1,  0>
	right   <4/3, 0,  0>
	look_at   <0, 0, 0>
}

light_source {<0, 0, -4.000000> color White}
light_source {<0, 10.000000, 0> color White}

// Lightning Texture by Tobrin
#declare Flash = color red 0.1 green 0.1 blue 0.4
#declare MBlue = color red 0 green 0 blue 0.2
#declare Bolt = color red 0.6 green 0.6 blue 0.8
#declare Lightning_Sky = pigment {
	marble
	turbulence 2.3
	color_map {
		[0.65, 0.85	color Black  color MBlue]
		[0.85, 0.92	color MBlue	color Flash]
		[0.92, 0.99	color Flash	color Bolt]
		[0.99, 1.001	color Bolt	color White]
	}
}

// A lightning sky
sphere {
	<0.0, 0.0, 0.0>, 6000.000000
	texture {Lightning_Sky scale 10000.000000}
}

// Put down a specled floor
plane {
	y, 1.000000
	texture {
		pigment {
			granite
			color_map { [0.0 1.01 color White color Gold] }
			scale <0.200000, 2.000000, 0.200000>
		}
		finish {
			ambient 0.075
			diffuse 0.5
			reflection 0.05
		}
	}
}

